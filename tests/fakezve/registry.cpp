/*
 * Builds fixed registry records and registers handlers on a Service that answer with them.
 * Resource builders make the JSON and the Add functions wrap it in replies bound to "METHOD /path"
 * routes. The handlers hold copies of what they need, so the arguments may go away once an Add
 * function returns. The test run's read counter is the one thing that changes between requests;
 * creating, patching or deleting a GPG key leaves later reads as they were.
 */
#include "tests/fakezve/registry.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/url/url.h"
#include "tests/fakezve/fakezve.h"

namespace fakezve {

// The id joins the four parts: "ns", "n", "p" and "1.0.0" give "ns/n/p/1.0.0". Fields that do not
// come from s are constants, so tests can compare against them.
json::Value RegistryProtocolModule(const RegistryProtocolSpec& s) {
  const std::string id = s.ns + "/" + s.name + "/" + s.provider + "/" + s.version;
  return json::Value::Object{
      {"id", id},
      {"owner", "zorvath-team"},
      {"namespace", s.ns},
      {"name", s.name},
      {"version", s.version},
      {"provider", s.provider},
      {"provider_logo_url", "/images/providers/zorvath.svg"},
      {"description", "A network for acme"},
      {"source", "https://git.acme.invalid/" + s.name},
      {"tag", "v" + s.version},
      {"published_at", "2026-12-01T10:00:00Z"},
      {"downloads", 1234},
      {"verified", true},
      {"root",
       json::Value::Object{
           {"path", ""},
           {"name", s.name},
           {"readme", "# " + s.name},
           {"empty", false},
           {"inputs", json::Value::Array{json::Value::Object{{"name", "cidr"},
                                                             {"type", "string"},
                                                             {"description", "The range"},
                                                             {"default", "\"10.0.0.0/16\""},
                                                             {"required", false}}}},
           {"outputs", json::Value::Array{json::Value::Object{{"name", "id"}, {"description", "The network"}}}},
           {"provider_dependencies",
            json::Value::Array{json::Value::Object{
                {"name", "zorvath"}, {"namespace", "acme"}, {"source", "acme/zorvath"}, {"version", ">= 1.0"}}}},
           {"resources", json::Value::Array{json::Value::Object{{"name", "main"}, {"type", "zorvath_network"}}}},
       }},
      {"providers", json::Value::Array{s.provider}},
      {"versions", json::Value::Array{"0.9.0", s.version}},
  };
}

void AddRegistryProtocolModule(Service& svc, const RegistryProtocolSpec& s) {
  // Any registry value other than "public" gets the private route.
  const std::string base = s.registry == "public" ? "/api/registry/public/v1/modules/" : "/api/registry/v1/modules/";
  // Marshalled once here, so each request gets the same bytes; a marshalling failure would serve
  // an empty body.
  const std::string body = json::Marshal(RegistryProtocolModule(s)).value_or("");
  svc.Handle("GET " + base + s.ns + "/" + s.name + "/" + s.provider + "/" + s.version,
             [body](const Request&) { return httpserver::JSON(body); });
}

void AddLegacyModuleDelete(Service& svc, const std::string& path, const std::string& legacyPath) {
  // Neither handler keeps state, so the DELETE still answers 404 after the POST has succeeded.
  svc.Handle("DELETE /api/v2/" + path, [](const Request&) { return ErrorDocument(404, {"not found"}); });
  svc.Handle("POST /api/v2/" + legacyPath, [](const Request&) { return Status(204); });
}

// The outcome follows from status: "finished" gives "pass" with 3 tests passed, while every other
// text, a failed state included, gives "pending" with 0.
json::Value TestRunResource(const TestRunSpec& s, const std::string& status) {
  return Resource("test-runs", s.id,
                  {{"status", status},
                   {"test-status", status == "finished" ? "pass" : "pending"},
                   {"tests-passed", status == "finished" ? 3 : 0},
                   {"tests-failed", 0},
                   {"tests-errored", 0},
                   {"tests-skipped", 0},
                   {"log-read-url", s.logURL}});
}

void AddTestRun(Service& svc, const std::string& path, const TestRunSpec& s) {
  // The counter sits behind a shared_ptr so that copies of the handler count together, and it is
  // atomic so that concurrent reads each take a different number.
  auto reads = std::make_shared<std::atomic<size_t>>(0);
  svc.Handle("GET /api/v2/" + path, [s, reads](const Request&) {
    const size_t n = (*reads)++;
    // The index stops at the last status: with {"running", "finished"}, read 0 gives "running",
    // read 1 "finished", and read 5 takes min(5, 1), "finished" again. The empty case is tested
    // first because size() - 1 would wrap around.
    const std::string& status = s.statuses.empty() ? std::string() : s.statuses[std::min(n, s.statuses.size() - 1)];
    return Document(TestRunResource(s, status));
  });
}

json::Value GPGKeyResource(const std::string& ns, const std::string& keyID) {
  return Resource("gpg-keys", "gpgkey-" + keyID,
                  {{"ascii-armor", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBGD\n-----END PGP PUBLIC KEY BLOCK-----"},
                   {"created-at", "2026-12-01T10:00:00Z"},
                   {"key-id", keyID},
                   {"namespace", ns},
                   {"source", "zorvath"},
                   {"source-url", nullptr},
                   {"trust-signature", ""},
                   {"updated-at", "2026-12-02T11:30:00Z"}});
}

namespace {

// The document's attribute key as a text ("" when it has none).
std::string gpgDocumentAttribute(const Request& r, std::string_view key) {
  auto doc = json::Parse(r.body);
  // A body that is not JSON counts as one without the attribute, so the POST and PATCH handlers
  // still answer with a key, its namespace empty.
  if (!doc.ok()) return "";
  const json::Value* data = doc->find("data");
  const json::Value* attrs = data != nullptr ? data->find("attributes") : nullptr;
  const json::Value* v = attrs != nullptr ? attrs->find(key) : nullptr;
  return v != nullptr && v->is_string() ? v->as_string() : "";
}

}  // namespace

void AddGPGKeys(Service& svc, const std::vector<std::pair<std::string, std::string>>& keys) {
  const std::string base = "/api/registry/private/v2/gpg-keys";
  svc.Handle("POST " + base, [](const Request& r) {
    json::Value key = GPGKeyResource(gpgDocumentAttribute(r, "namespace"), "K1");
    if (json::Value* attrs = key.find("attributes"); attrs != nullptr) {
      // Overwrites the fixed armour with the one sent, or with "" when the document has none.
      if (json::Value* armor = attrs->find("ascii-armor"); armor != nullptr) *armor = gpgDocumentAttribute(r, "ascii-armor");
    }
    return Document(key, 201);
  });
  json::Value::Array all;
  // The pairs hold the namespace as escaped on the request line, while the record shows it
  // decoded: "a%20b" becomes "a b". Text that cannot be decoded is used as it stands.
  for (const auto& [ns, id] : keys) all.push_back(GPGKeyResource(url::PathUnescape(ns).value_or(ns), id));
  // The page count stays at its default of 1, so every key comes on one page whatever paging the
  // request asks for.
  svc.Handle("GET " + base, [all](const Request&) { return ListDocument(all, {.total = int(all.size())}); });
  for (const auto& [ns, id] : keys) {
    // The route keeps the escaped namespace; only the answer's body uses the decoded one.
    const std::string path = base + "/" + ns + "/" + id;
    const std::string plainNamespace = url::PathUnescape(ns).value_or(ns);
    // A copy for the handlers to capture, as id refers into keys, which the caller may destroy
    // before a request comes.
    const std::string keyID = id;
    svc.Handle("GET " + path, [=](const Request&) { return Document(GPGKeyResource(plainNamespace, keyID)); });
    // The key ID comes from the route and the namespace from the document; a later GET still shows
    // the namespace given in keys.
    svc.Handle("PATCH " + path, [keyID](const Request& r) {
      return Document(GPGKeyResource(gpgDocumentAttribute(r, "namespace"), keyID));
    });
    svc.Handle("DELETE " + path, [](const Request&) { return Status(204); });
  }
}

}  // namespace fakezve
