/*
 * Checks a stack creation request and answers with a stack built from its fields. Nothing is
 * stored, so the new stack can't be fetched later unless a test adds it.
 */
#include "tests/fakezve/create_stack.h"

#include "platform/json/json.h"
#include "tests/fakezve/fakezve.h"
#include "tests/fakezve/stacks.h"

namespace fakezve {

namespace {

// A missing key, a step that isn't an object and a value that isn't a string all give the empty
// text, so callers treat them alike.
std::string textAt(const json::Value& v, std::initializer_list<const char*> path) {
  const json::Value* cur = &v;
  for (const char* key : path) {
    if (!cur->is_object()) return "";
    cur = cur->find(key);
    if (cur == nullptr) return "";
  }
  return cur->is_string() ? cur->as_string() : "";
}

}  // namespace

httpserver::Reply CreatedStack(const httpserver::Request& r, const std::string& id) {
  auto doc = json::Parse(r.body);
  if (!doc.ok() || !doc->is_object() || doc->find("data") == nullptr) {
    return ErrorDocument(422, {"invalid attribute\n\nthe body is not a stack document"});
  }
  const json::Value& data = *doc->find("data");
  const std::string name = textAt(data, {"attributes", "name"});
  const std::string project = textAt(data, {"relationships", "project", "data", "id"});
  if (textAt(data, {"type"}) != "stacks" || name.empty() || project.empty()) {
    return ErrorDocument(422, {"invalid attribute\n\na stack needs a name and a project"});
  }
  json::Value stack = StackResource({.id = id, .name = name, .project = project});
  // The attributes are copied, extended and put back; a request without a working directory gets
  // an empty one.
  json::Value attrs = *stack.find("attributes");
  attrs.set("working-directory", textAt(data, {"attributes", "working-directory"}));
  stack.set("attributes", std::move(attrs));
  return Document(stack, 201);
}

}  // namespace fakezve
