#include "tests/fakezve/registry.h"

#include "tests/fakezve/fakezve.h"

namespace fakezve {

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
  const std::string base = s.registry == "public" ? "/api/registry/public/v1/modules/" : "/api/registry/v1/modules/";
  const std::string body = json::Marshal(RegistryProtocolModule(s)).value_or("");
  svc.Handle("GET " + base + s.ns + "/" + s.name + "/" + s.provider + "/" + s.version,
             [body](const Request&) { return httpserver::JSON(body); });
}

void AddLegacyModuleDelete(Service& svc, const std::string& path, const std::string& legacyPath) {
  svc.Handle("DELETE /api/v2/" + path, [](const Request&) { return ErrorDocument(404, {"not found"}); });
  svc.Handle("POST /api/v2/" + legacyPath, [](const Request&) { return Status(204); });
}

}  // namespace fakezve
