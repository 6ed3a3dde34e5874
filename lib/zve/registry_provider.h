// The providers of an organization's private registry: the provider's
// identity (RegistryProviderID, which the version and platform identities
// extend), the provider record, the documents that create and tag one, and
// the RegistryProviders service. Paths go to the API base.
//
// Example:
//   zve::RegistryProviderID id{.OrganizationName = "acme", .RegistryName = zve::RegistryName("private"),
//                              .Namespace = "acme", .Name = "cloud"};
//   zve::RegistryProviderReadOptions o{.Include = {zve::RegistryProviderIncludeOps("registry-provider-versions")}};
//   auto p = client->RegistryProviders->Read(ctx, id, &o);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/records.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/tag.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;
struct RegistryProviderVersion;
JSONAPI_DECLARE(RegistryProviderVersion);

// Names one provider; never sent as a document. Every part fills one
// escaped path segment.
struct RegistryProviderID {
  std::string OrganizationName = {};
  zve::RegistryName RegistryName = {};
  std::string Namespace = {};
  std::string Name = {};

  // Each part must pass validStringID, in this order: "invalid value for
  // organization", "invalid value for name", "invalid value for
  // namespace", the registry-name message (any registry name that passes
  // the test will do).
  errors::Error valid() const;
};

// "organizations/%s/registry-providers/%s/%s/%s" filled with the
// organization, registry name, namespace and name, each escaped as one
// path segment: where the provider, version and platform paths begin.
std::string registryProviderPath(const RegistryProviderID& id);

// A related resource to include in a provider answer.
struct RegistryProviderIncludeOps : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RegistryProviderIncludeOps);

struct RegistryProviderPermissions {
  bool CanDelete = false;
};
JSONAPI_DECLARE(RegistryProviderPermissions);

// Resource type "registry-providers". Times are the service's texts.
struct RegistryProvider {
  std::string ID = {};
  std::string Name = {};
  std::string Namespace = {};
  std::string CreatedAt = {};
  std::string UpdatedAt = {};
  zve::RegistryName RegistryName = {};
  std::shared_ptr<RegistryProviderPermissions> Permissions = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<RegistryProviderVersion>> RegistryProviderVersions = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(RegistryProvider);

struct RegistryProviderList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<RegistryProvider>> Items = {};
};
JSONAPI_DECLARE(RegistryProviderList);

// Each left out of the query when empty.
struct RegistryProviderListOptions : zve::ListOptions {
  zve::RegistryName RegistryName = {};                // "filter[registry_name]"
  std::string OrganizationName = {};                  // "filter[organization_name]"
  std::string Search = {};                            // "q"
  std::vector<RegistryProviderIncludeOps> Include = {};
};
JSONAPI_DECLARE(RegistryProviderListOptions);

struct RegistryProviderReadOptions {
  std::vector<RegistryProviderIncludeOps> Include = {};
};
JSONAPI_DECLARE(RegistryProviderReadOptions);

// Every attribute always written.
struct RegistryProviderCreateOptions {
  std::string Type = {};
  std::string Name = {};
  std::string Namespace = {};
  zve::RegistryName RegistryName = {};
};
JSONAPI_DECLARE(RegistryProviderCreateOptions);

// No resource type: the document's data has an empty "type". The bindings
// are always sent, an empty list included.
struct RegistryProviderUpdateOptions {
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};
JSONAPI_DECLARE(RegistryProviderUpdateOptions);

class RegistryProviders {
 public:
  virtual ~RegistryProviders() = default;
  // Failures before sending: "invalid value for organization", "invalid
  // value for name", "invalid value for namespace" (the registry name is
  // not checked).
  virtual errors::Result<RegistryProvider> Create(const context::Context& ctx, const std::string& organization,
                                                  const RegistryProviderCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const RegistryProviderID& providerID) = 0;
  // options may be null.
  virtual errors::Result<RegistryProviderList> List(const context::Context& ctx, const std::string& organization,
                                                    const RegistryProviderListOptions* options) = 0;
  // By the provider's own ID ("invalid value for registry provider ID");
  // the bindings alone, without the paging.
  virtual errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(
      const context::Context& ctx, const std::string& providerID) = 0;
  // options may be null.
  virtual errors::Result<RegistryProvider> Read(const context::Context& ctx, const RegistryProviderID& providerID,
                                                const RegistryProviderReadOptions* options) = 0;
  virtual errors::Result<RegistryProvider> Update(const context::Context& ctx, const RegistryProviderID& providerID,
                                                  const RegistryProviderUpdateOptions& options) = 0;
};

std::unique_ptr<zve::RegistryProviders> newRegistryProviders(const Client& c);

}  // namespace zve
