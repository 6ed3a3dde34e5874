/*
 * Lists, reads and deletes workspaces on behalf of the site administration. Each call is a single
 * op built from the client, an HTTP method and a path; Read and Delete add the checked workspace
 * ID, List adds its options. The records at the end tell the codec how answers become these
 * structs and how the options become a query.
 */
#include "lib/zve/admin_workspace.h"

#include "lib/zve/op.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// What Read and Delete give back for an ID that fails the check.
const errors::Error kBadWorkspace = errors::New("invalid value for workspace");

class adminWorkspaces : public zve::AdminWorkspaces {
 public:
  explicit adminWorkspaces(const Client& c) : client(c) {}

  errors::Error Delete(const context::Context& ctx, const std::string& workspaceID) override {
    return op(client, ctx, "DELETE", "admin/workspaces/%s").id(workspaceID, kBadWorkspace).send();
  }
  errors::Result<AdminWorkspaceList> List(const context::Context& ctx,
                                          const AdminWorkspaceListOptions* options) override {
    return op(client, ctx, "GET", "admin/workspaces").options(options).send<AdminWorkspaceList>();
  }
  errors::Result<AdminWorkspace> Read(const context::Context& ctx, const std::string& workspaceID) override {
    return op(client, ctx, "GET", "admin/workspaces/%s").id(workspaceID, kBadWorkspace).send<AdminWorkspace>();
  }

  // A reference, not a copy: the client has to outlive the service that newAdminWorkspaces
  // returns.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AdminWorkspaces> newAdminWorkspaces(const Client& c) {
  return std::make_unique<adminWorkspaces>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminVCSRepo, "zve.AdminVCSRepo", JSONAPI_FIELD(Identifier, .jsonapi = "attr,identifier"));

// The repository is a nested attribute of the workspace, while the organization and current run
// are relations to resources of their own.
JSONAPI_RECORD_OUT_OF_LINE(AdminWorkspace, "zve.AdminWorkspace", JSONAPI_FIELD(ID, .jsonapi = "primary,workspaces"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Locked, .jsonapi = "attr,locked"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(CurrentRun, .jsonapi = "relation,current-run"));

JSONAPI_RECORD_OUT_OF_LINE(AdminWorkspaceList, "zve.AdminWorkspaceList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(AdminWorkspaceIncludeOpt);

// Filter "errored" is sent as filter[current_run][status]=errored. The key has an underscore where
// the relation above is spelled current-run.
JSONAPI_RECORD_OUT_OF_LINE(AdminWorkspaceListOptions, "zve.AdminWorkspaceListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Query, .url = "q,omitempty"), JSONAPI_FIELD(Include, .url = "include,omitempty"),
    JSONAPI_FIELD(Filter, .url = "filter[current_run][status],omitempty"),
    JSONAPI_FIELD(Sort, .url = "sort,omitempty"));

}  // namespace zve
