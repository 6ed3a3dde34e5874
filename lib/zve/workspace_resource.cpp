/*
 * Sends the request that lists a workspace's resources and tells the codec how the records map to
 * JSON:API documents. List turns the workspace ID and the optional paging into one GET, and the
 * answer is decoded through the record descriptions at the end. The service keeps no state but a
 * reference to its client.
 */
#include "lib/zve/workspace_resource.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

class workspaceResources : public zve::WorkspaceResources {
 public:
  explicit workspaceResources(const Client& c) : client(c) {}

  errors::Result<WorkspaceResourcesList> List(const context::Context& ctx, const std::string& workspaceID,
                                              const WorkspaceResourceListOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/resources")
        .id(workspaceID, kBadWorkspaceID)
        .options(options)
        .send<WorkspaceResourcesList>();
  }

  // Not owned: the client must outlive the service object.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::WorkspaceResources> newWorkspaceResources(const Client& c) {
  return std::make_unique<workspaceResources>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The quoted names are the wire's own, so a changed one no longer finds its field in the answer. A
// missing name-index leaves NameIndex at nullopt.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceResource, "zve.WorkspaceResource", JSONAPI_FIELD(ID, .jsonapi = "primary,resources"),
    JSONAPI_FIELD(Address, .jsonapi = "attr,address"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at"),
    JSONAPI_FIELD(Module, .jsonapi = "attr,module"),
    JSONAPI_FIELD(Provider, .jsonapi = "attr,provider"),
    JSONAPI_FIELD(ProviderType, .jsonapi = "attr,provider-type"),
    JSONAPI_FIELD(ModifiedByStateVersionID, .jsonapi = "attr,modified-by-state-version-id"),
    JSONAPI_FIELD(NameIndex, .jsonapi = "attr,name-index"));

JSONAPI_RECORD_OUT_OF_LINE(WorkspaceResourcesList, "zve.WorkspaceResourcesList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(WorkspaceResourceListOptions, "zve.WorkspaceResourceListOptions", JSONAPI_BASE(ListOptions));

}  // namespace zve
