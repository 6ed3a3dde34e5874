// The components of an organization's private registry: the component
// record, its documents and the RegistryComponents service, which makes,
// tags and deletes them.
//
// Example:
//   auto c = client->RegistryComponents->Create(ctx, "acme", {.Name = "network"});
//   if (!c.ok()) return c.error();
//   auto bindings = client->RegistryComponents->ListTagBindings(ctx, c->ID);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/tag.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

struct RegistryComponentVersionStatuses {
  std::string Version = {};
  std::string Status = {};
};
JSONAPI_DECLARE(RegistryComponentVersionStatuses);

// Resource type "registry-components". Times are the service's texts.
struct RegistryComponent {
  std::string ID = {};
  std::string Name = {};
  std::string Namespace = {};
  std::string Description = {};
  std::string Status = {};
  std::shared_ptr<zve::VCSRepo> VCSRepo = {};
  std::vector<RegistryComponentVersionStatuses> VersionStatuses = {};
  std::string CreatedAt = {};
  std::string UpdatedAt = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(RegistryComponent);

// Name is always sent.
struct RegistryComponentCreateOptions {
  std::string Type = {};
  std::string Name = {};
};
JSONAPI_DECLARE(RegistryComponentCreateOptions);

// The bindings replace the component's own; an empty list is sent as one.
// The document names no resource type.
struct RegistryComponentUpdateOptions {
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};
JSONAPI_DECLARE(RegistryComponentUpdateOptions);

// A component is addressed by its ID ("invalid value for registry
// component ID"), Create by the organization's name ("invalid value for
// organization").
class RegistryComponents {
 public:
  virtual ~RegistryComponents() = default;
  // Failures before sending, after the organization's: "type and name is
  // required for RegistryComponentCreateOptions" (both empty); "invalid
  // value for name".
  virtual errors::Result<RegistryComponent> Create(const context::Context& ctx, const std::string& organization,
                                                   RegistryComponentCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& componentID) = 0;
  // The bindings in the service's order, without paging.
  virtual errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(
      const context::Context& ctx, const std::string& componentID) = 0;
  virtual errors::Result<RegistryComponent> Update(const context::Context& ctx, const std::string& componentID,
                                                   RegistryComponentUpdateOptions options) = 0;
};

std::unique_ptr<zve::RegistryComponents> newRegistryComponents(const Client& c);

}  // namespace zve
