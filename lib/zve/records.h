// Resource records that the request core and the stack services name but
// whose services live elsewhere in the package: the project, agent pool and
// user (read by their identifiers here), and the identity of a registry
// module with its checks.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/errors/errors.h"

namespace zve {

// Resource type "projects".
struct Project {
  std::string ID = {};
  std::string Name = {};
};
JSONAPI_RECORD(Project, "zve.Project", JSONAPI_FIELD(ID, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

// Resource type "agent-pools".
struct AgentPool {
  std::string ID = {};
  std::string Name = {};
};
JSONAPI_RECORD(AgentPool, "zve.AgentPool", JSONAPI_FIELD(ID, .jsonapi = "primary,agent-pools"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

// Resource type "users".
struct User {
  std::string ID = {};
  std::string Username = {};
};
JSONAPI_RECORD(User, "zve.User", JSONAPI_FIELD(ID, .jsonapi = "primary,users"),
               JSONAPI_FIELD(Username, .jsonapi = "attr,username"));

// "private", "public" or empty.
struct RegistryName : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(RegistryName);

// The identity of a registry module: its ID alone, or its organization,
// name, provider and registry (with the namespace of a public one).
struct RegistryModuleID {
  std::string ID = {};
  std::string Organization = {};
  std::string Name = {};
  std::string Provider = {};
  std::string Namespace = {};
  zve::RegistryName RegistryName = {};

  // Failures, in this order: "invalid value for organization", "name is
  // required", "invalid value for name", "provider is required", "invalid
  // value for provider", "namespace is required for public registry",
  // "invalid value for registry-name. It must be either \"private\" or \"public\"".
  errors::Error valid() const;
};

// "organizations/%s/tests/registry-modules/%s/%s/%s/%s/test-runs", each
// part escaped as one path segment.
std::string testRunsPath(const RegistryModuleID& id);

}  // namespace zve
