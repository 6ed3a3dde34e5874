/*
 * Turns calls on an organization's registry providers into JSON:API requests and decodes the
 * answers. A call starts an Op from a verb and a path, attaches its checks and options, and ends
 * the chain in send. Calls on a single provider share a private helper that checks the
 * RegistryProviderID and builds the path from it, while Create and List work on the organization's
 * collection and ListTagBindings goes by the provider's own ID. The service's one piece of state
 * is a reference to its client. The record descriptions at the end map the structs to documents
 * and query strings.
 */
#include "lib/zve/registry_provider.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/registry_provider_platform.h"
#include "lib/zve/registry_provider_version.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

namespace {

const errors::Error kBadRegistryProviderID = errors::New("invalid value for registry provider ID");

// Returns at the first failure, so options with neither a name nor a namespace report the name.
// The organization isn't part of the options and is checked by id() in Create.
errors::Error validRegistryProviderCreate(const RegistryProviderCreateOptions& o) {
  if (!validStringID(o.Name)) return kBadName;
  if (!validStringID(o.Namespace)) return kBadNamespace;
  return nullptr;
}

class registryProviders : public zve::RegistryProviders {
 public:
  explicit registryProviders(const Client& c) : client(c) {}

  errors::Result<RegistryProvider> Create(const context::Context& ctx, const std::string& organization,
                                          const RegistryProviderCreateOptions& options) override {
    // id() both checks the organization and fills the %s. It stands before check(), so
    // organization ".." with empty options reports the organization, not the name.
    return op(client, ctx, "POST", "organizations/%s/registry-providers")
        .id(organization, kBadOrganization)
        .check([&] { return validRegistryProviderCreate(options); })
        .options(&options)
        .send<RegistryProvider>();
  }

  errors::Error Delete(const context::Context& ctx, const RegistryProviderID& providerID) override {
    // send() without a type argument decodes no record; the caller gets just the error, if there
    // is one.
    return provider(ctx, "DELETE", providerID).send();
  }

  errors::Result<RegistryProviderList> List(const context::Context& ctx, const std::string& organization,
                                            const RegistryProviderListOptions* options) override {
    // options stays a pointer down the chain because it may be null, and then the path goes out
    // with no query.
    return op(client, ctx, "GET", "organizations/%s/registry-providers")
        .id(organization, kBadOrganization)
        .options(options)
        .send<RegistryProviderList>();
  }

  errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                          const std::string& providerID) override {
    // The pair gives the collection that starts the path and the error for a bad ID: "prov-1"
    // leads to registry-providers/prov-1/tag-bindings, and an empty ID to kBadRegistryProviderID.
    return listTagBindings(client, ctx, {"registry-providers", kBadRegistryProviderID}, providerID);
  }

  errors::Result<RegistryProvider> Read(const context::Context& ctx, const RegistryProviderID& providerID,
                                        const RegistryProviderReadOptions* options) override {
    return provider(ctx, "GET", providerID).options(options).send<RegistryProvider>();
  }

  errors::Result<RegistryProvider> Update(const context::Context& ctx, const RegistryProviderID& providerID,
                                          const RegistryProviderUpdateOptions& options) override {
    return provider(ctx, "PATCH", providerID).options(&options).send<RegistryProvider>();
  }

 private:
  // An operation on the provider itself, its identity checked.
  Op provider(const context::Context& ctx, std::string_view method, const RegistryProviderID& providerID) {
    // registryProviderPath escapes every part itself.
    return std::move(op(client, ctx, method, registryProviderPath(providerID)).check([&] {
      // providerID is captured by reference, so an Op from this helper must be sent while the
      // caller's identity is alive. The methods above do that by ending the same statement in
      // send().
      return providerID.valid();
    }));
  }

  // Not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

// The order decides which message a caller sees when several parts are bad. It isn't the path's
// order, where the registry name and namespace come before the name.
errors::Error RegistryProviderID::valid() const {
  if (!validStringID(OrganizationName)) return kBadOrganization;
  if (!validStringID(Name)) return kBadName;
  if (!validStringID(Namespace)) return kBadNamespace;
  if (!validStringID(RegistryName.value)) return kBadRegistryName;
  return nullptr;
}

// Does no checking of its own, so valid() has to reject empty parts, which would leave empty
// segments. Organization "acme", registry "private", namespace "acme" and name "cloud" give
// organizations/acme/registry-providers/private/acme/cloud.
std::string registryProviderPath(const RegistryProviderID& id) {
  return text::Sprintf("organizations/%s/registry-providers/%s/%s/%s", PathEscape(id.OrganizationName),
                       PathEscape(id.RegistryName.value), PathEscape(id.Namespace), PathEscape(id.Name));
}

std::unique_ptr<zve::RegistryProviders> newRegistryProviders(const Client& c) {
  return std::make_unique<registryProviders>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(RegistryProviderIncludeOps);

JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderPermissions, "zve.RegistryProviderPermissions",
    JSONAPI_FIELD(CanDelete, .jsonapi = "attr,can-delete"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryProvider, "zve.RegistryProvider",
    JSONAPI_FIELD(ID, .jsonapi = "primary,registry-providers"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at"),
    JSONAPI_FIELD(RegistryName, .jsonapi = "attr,registry-name"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(RegistryProviderVersions, .jsonapi = "relation,registry-provider-versions"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderList, "zve.RegistryProviderList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// JSONAPI_BASE adds the paging fields of ListOptions to the same query, so a PageSize of 5 travels
// as page[size]=5 beside the filters.
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderListOptions, "zve.RegistryProviderListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(RegistryName, .url = "filter[registry_name],omitempty"),
    JSONAPI_FIELD(OrganizationName, .url = "filter[organization_name],omitempty"),
    JSONAPI_FIELD(Search, .url = "q,omitempty"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderReadOptions, "zve.RegistryProviderReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// The document's type comes from the primary tag, so Type can stay empty. No attribute has
// omitempty, so an unset RegistryName is written as "".
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderCreateOptions, "zve.RegistryProviderCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,registry-providers"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(RegistryName, .jsonapi = "attr,registry-name"));

// Without omitempty an empty list is still written as "data":[]; adding it would drop the relation
// from the document.
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderUpdateOptions, "zve.RegistryProviderUpdateOptions",
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings"));

}  // namespace zve
