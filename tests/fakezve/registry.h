// The private registry's parts of the fake service: a module version as
// the registry protocol serves it (plain JSON under "/api/registry/"), the
// module deletes of a service that knows only their older routes, a
// module's test run whose status moves on with every read, and the GPG
// keys under "/api/registry/".
//
// Example:
//   fakezve::AddRegistryProtocolModule(*svc, {.registry = "public", .ns = "ns", .name = "n", .provider = "p"});
//   fakezve::AddLegacyModuleDelete(*svc, "organizations/org/registry-modules/private/ns/n",
//                                  "registry-modules/actions/delete/org/n");
#pragma once

#include <string>
#include <vector>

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

// A test run as the fake serves it.
struct TestRunSpec {
  std::string id = "trun-1";
  // One a read, in order; the last stays once they are used up.
  std::vector<std::string> statuses = {"running"};
  std::string logURL = {};  // "log-read-url"; empty: the run has no log yet
};

// The run's resource with the status given, its log URL and the counters.
json::Value TestRunResource(const TestRunSpec& s, const std::string& status);

// Serves the run at GET "/api/v2/" + path (as on the request line), each
// read answering with the next of its statuses.
void AddTestRun(Service& svc, const std::string& path, const TestRunSpec& s);

// A GPG key of the private registry, its armour, source and times fixed.
json::Value GPGKeyResource(const std::string& ns, const std::string& keyID);

// The private registry's GPG keys under "/api/registry/private/v2/gpg-keys":
// a POST answers 201 with a key made from the document's namespace and
// armour ("key-id" "K1"); a GET lists the keys of these (namespace, key ID)
// pairs; GET, PATCH and DELETE of ".../NS/KEYID" for each pair, the parts
// as on the request line, read it, answer it with the document's namespace
// and remove it (204).
void AddGPGKeys(Service& svc, const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace fakezve
