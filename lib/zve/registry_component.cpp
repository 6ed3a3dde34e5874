/*
 * Implements the component service on top of the request core. Each method is one chain that
 * starts with a verb and a path pattern, adds the path parts, checks and document, and ends in a
 * send. A check that fails ends the call with its error and nothing goes out, so the order of the
 * steps decides which error a caller sees. The service keeps no state but a reference to the
 * client. The records at the end give the names under which the fields travel in the documents.
 */
#include "lib/zve/registry_component.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadComponentID = errors::New("invalid value for registry component ID");
const errors::Error kTypeAndNameRequired = errors::New("type and name is required for RegistryComponentCreateOptions");

errors::Error validComponentCreate(const RegistryComponentCreateOptions& o) {
  // Only a wholly empty document gets this error. With Type "registry-components" and no Name the
  // line lets it pass, and the next one answers kBadName, because an empty name is no valid string
  // ID.
  if (o.Type.empty() && o.Name.empty()) return kTypeAndNameRequired;
  if (!validStringID(o.Name)) return kBadName;
  return nullptr;
}

class registryComponents : public zve::RegistryComponents {
 public:
  explicit registryComponents(const Client& c) : client(c) {}

  errors::Result<RegistryComponent> Create(const context::Context& ctx, const std::string& organization,
                                           RegistryComponentCreateOptions options) override {
    // The organization is checked before the document, so an empty organization with empty options
    // reports the organization. The check and the document both refer to the method's own copy of
    // options, which lives until send returns.
    return op(client, ctx, "POST", "organizations/%s/registry-components")
        .id(organization, kBadOrganization)
        .check([&] { return validComponentCreate(options); })
        .options(&options)
        .send<RegistryComponent>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& componentID) override {
    return op(client, ctx, "DELETE", "registry-components/%s").id(componentID, kBadComponentID).send();
  }
  errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                          const std::string& componentID) override {
    // The shared helper builds the path from the collection name and the ID, such as
    // registry-components/rc-1/tag-bindings, and refuses a bad ID with the error passed here.
    return listTagBindings(client, ctx, {"registry-components", kBadComponentID}, componentID);
  }
  errors::Result<RegistryComponent> Update(const context::Context& ctx, const std::string& componentID,
                                           RegistryComponentUpdateOptions options) override {
    return op(client, ctx, "PATCH", "registry-components/%s")
        .id(componentID, kBadComponentID)
        .options(&options)
        .send<RegistryComponent>();
  }

  // Borrowed, not owned: the client must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::RegistryComponents> newRegistryComponents(const Client& c) {
  return std::make_unique<registryComponents>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(RegistryComponentVersionStatuses, "zve.RegistryComponentVersionStatuses",
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryComponent, "zve.RegistryComponent",
    JSONAPI_FIELD(ID, .jsonapi = "primary,registry-components"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
    JSONAPI_FIELD(VersionStatuses, .jsonapi = "attr,version-statuses"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

// The type in the primary tag goes into the document even when Type is left empty, so callers need
// to set only Name.
JSONAPI_RECORD_OUT_OF_LINE(RegistryComponentCreateOptions, "zve.RegistryComponentCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,registry-components"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

// Without omitempty an empty list is still sent, as "data":[]. Adding omitempty would drop the
// relation and leave callers no way to send an empty set of bindings.
JSONAPI_RECORD_OUT_OF_LINE(RegistryComponentUpdateOptions, "zve.RegistryComponentUpdateOptions",
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings"));

}  // namespace zve
