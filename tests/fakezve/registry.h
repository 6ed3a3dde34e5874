// The private registry's parts of the fake service: a module version as
// the registry protocol serves it (plain JSON under "/api/registry/"), and
// the module deletes of a service that knows only their older routes.
//
// Example:
//   fakezve::AddRegistryProtocolModule(*svc, {.registry = "public", .ns = "ns", .name = "n", .provider = "p"});
//   fakezve::AddLegacyModuleDelete(*svc, "organizations/org/registry-modules/private/ns/n",
//                                  "registry-modules/actions/delete/org/n");
#pragma once

#include <string>

#include "platform/json/json.h"

namespace fakezve {

class Service;

struct RegistryProtocolSpec {
  std::string registry = "private";  // "public": the public registry's route
  std::string ns = {};
  std::string name = {};
  std::string provider = {};
  std::string version = "1.0.0";
};

// The plain JSON record of the module version: its names, a description,
// a download count, the version list and a root module with one input,
// one output, one provider dependency and one resource.
json::Value RegistryProtocolModule(const RegistryProtocolSpec& s);

// Serves that record at GET "/api/registry/v1/modules/NS/NAME/PROVIDER/VERSION"
// ("/api/registry/public/v1/..." for the public registry), the parts as
// given (a test escapes them when it means to).
void AddRegistryProtocolModule(Service& svc, const RegistryProtocolSpec& s);

// DELETE of path (under "/api/v2/", as on the request line) answers 404 as
// a service without the route does; POST of legacyPath answers 204.
void AddLegacyModuleDelete(Service& svc, const std::string& path, const std::string& legacyPath);

}  // namespace fakezve
