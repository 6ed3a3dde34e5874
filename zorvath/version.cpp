/*
 * Asks a program for its version and parses the answer. Version finds and runs the program,
 * versionFromOutput takes over its output, and decodeResponse picks the one string out of the
 * JSON. Start and decoding failures get different prefixes, while the version parser's errors pass
 * through bare.
 */
#include "zorvath/version.h"

#include "platform/exec/exec.h"
#include "platform/json/json.h"
#include "platform/text/format.h"

namespace zorvath {

namespace {

const char* kindName(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::Null: return "null";
    case json::Value::Kind::Bool: return "boolean";
    case json::Value::Kind::Number: return "number";
    case json::Value::Kind::String: return "string";
    case json::Value::Kind::Array: return "array";
    case json::Value::Kind::Object: return "object";
  }
  return "value";
}

errors::Result<VersionResponse> decodeResponse(std::string_view output) {
  auto doc = json::Parse(output);
  if (!doc.ok()) return doc.error();
  VersionResponse out;
  // A top-level null counts as an empty record, so it fails later in the version parser, not here.
  if (doc->is_null()) return out;
  if (!doc->is_object()) return text::Errorf("cannot read a JSON %s as the version response", kindName(*doc));
  if (const json::Value* v = doc->find("zorvath_version"); v != nullptr && !v->is_null()) {
    if (!v->is_string()) return text::Errorf("\"zorvath_version\" is a JSON %s, not a string", kindName(*v));
    out.Version = v->as_string();
  }
  return out;
}

}  // namespace

errors::Result<semver::Version> versionFromOutput(std::string_view output) {
  auto resp = decodeResponse(output);
  if (!resp.ok()) return text::Errorf("failed to extract zorvath version: %w", resp.error());
  return semver::ParseExact(resp->Version);
}

errors::Result<semver::Version> Version(const context::Context& ctx, const std::string& path) {
  std::string program = path;
  // Only a bare name is looked up. A path with a slash is used as it stands, and an empty one goes
  // on to fail in exec::Output.
  if (!path.empty() && path.find('/') == std::string::npos) {
    auto found = exec::LookPath(path);
    if (!found.ok()) return text::Errorf("failed to get zorvath version: %w", found.error());
    program = *found;
  }
  auto out = exec::Output(ctx, exec::Cmd{.Path = program, .Args = {"version", "-json"}});
  // The exit status decides first: valid JSON from a failing program is still an error.
  if (!out.ok()) return text::Errorf("failed to get zorvath version: %w", out.error());
  return versionFromOutput(*out);
}

}  // namespace zorvath
