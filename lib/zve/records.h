// Records that the request core and the stack services name: the project,
// agent pool and user (each in its own file), and the identity of a
// registry module with its checks and the paths of its test resources.
#pragma once

#include <string>

#include "lib/zve/agent_pool.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/project.h"
#include "lib/zve/user.h"
#include "platform/errors/errors.h"

namespace zve {

// "private", "public" or empty.
struct RegistryName : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RegistryName);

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
  // For the delete of one provider: organization, name and provider as in
  // valid (the ID is no shortcut), then the registry name must be
  // "private" or "public" (empty fails too), a public one with a namespace.
  errors::Error validWhenDeleteByProvider() const;
  // The same without the provider steps, for the delete by name.
  errors::Error validWhenDeleteByName() const;
};

// "organizations/%s/tests/registry-modules/%s/%s/%s/%s/test-runs", each
// part escaped as one path segment.
std::string testRunsPath(const RegistryModuleID& id);
// "organizations/%s/tests/registry-modules/%s/%s/%s/%s/vars", alike.
std::string testVarsPath(const RegistryModuleID& id);

}  // namespace zve
