/*
 * Sends the requests that grant, list, read, change and withdraw a team's access to a workspace,
 * and gives the codec the keys of the records involved. Add and List have no ID in their path, so
 * each validates its input in a check lambda that returns the first error found. Read, Remove and
 * Update put the grant's ID in the path and leave its validation to id. In every method the checks
 * stand before send, so a refused call doesn't reach the server.
 */
#include "lib/zve/team_access.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/team.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Shared by the three methods that address a single grant by its ID.
const errors::Error kBadTeamAccessID = errors::New("invalid value for team access ID");
const errors::Error kAccessRequired = errors::New("access is required");
// Listing needs a workspace to filter by, so null options are an error here, whereas Teams::List
// accepts them.
const errors::Error kTeamAccessListOptionsRequired = errors::New("TeamAccessListOptions is required");

// Keeps no state of its own between calls; what a grant joins is named in the document or the
// query each time.
class teamAccesses : public zve::TeamAccesses {
 public:
  explicit teamAccesses(const Client& c) : client(c) {}

  errors::Result<TeamAccess> Add(const context::Context& ctx, const TeamAccessAddOptions& options) override {
    return op(client, ctx, "POST", "team-workspaces")
        .check([&]() -> errors::Error {
          // Tests presence, not content: the service's levels aren't known here, so a given text
          // isn't compared with a list of valid ones.
          if (!options.Access.has_value()) return kAccessRequired;
          // Only the pointers are tested. They have to be set because the grant document names
          // both sides as relations.
          if (options.Team == nullptr) return kTeamRequired;
          if (options.Workspace == nullptr) return kWorkspaceRequired;
          return nullptr;
        })
        .options(&options)
        .send<TeamAccess>();
  }
  errors::Result<TeamAccessList> List(const context::Context& ctx, const TeamAccessListOptions* options) override {
    return op(client, ctx, "GET", "team-workspaces")
        .check([&]() -> errors::Error {
          // Must come first, as the next two tests dereference options.
          if (options == nullptr) return kTeamAccessListOptionsRequired;
          // Tested apart from the validity check so that a forgotten ID reads "workspace ID is
          // required" and not "invalid value for workspace ID".
          if (options->WorkspaceID.empty()) return kWorkspaceIDRequired;
          // Called directly because this ID goes into the query, where id, which fills the path,
          // doesn't see it. For example, "a/b" is refused.
          if (!validStringID(options->WorkspaceID)) return kBadWorkspaceID;
          return nullptr;
        })
        .options(options)
        .send<TeamAccessList>();
  }
  errors::Result<TeamAccess> Read(const context::Context& ctx, const std::string& teamAccessID) override {
    return op(client, ctx, "GET", "team-workspaces/%s").id(teamAccessID, kBadTeamAccessID).send<TeamAccess>();
  }
  errors::Error Remove(const context::Context& ctx, const std::string& teamAccessID) override {
    return op(client, ctx, "DELETE", "team-workspaces/%s").id(teamAccessID, kBadTeamAccessID).send();
  }
  // An update with nothing set is still sent; its document then holds only the resource type.
  errors::Result<TeamAccess> Update(const context::Context& ctx, const std::string& teamAccessID,
                                    const TeamAccessUpdateOptions& options) override {
    return op(client, ctx, "PATCH", "team-workspaces/%s")
        .id(teamAccessID, kBadTeamAccessID)
        .options(&options)
        .send<TeamAccess>();
  }

  // A reference to the caller's client, which must stay alive as long as this service does.
  const Client& client;
};

}  // namespace

// Hands the caller sole ownership of the service; the class itself can't be named outside this
// file.
std::unique_ptr<zve::TeamAccesses> newTeamAccesses(const Client& c) { return std::make_unique<teamAccesses>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// These five types carry one text each, so they need no field list. Their values aren't
// restricted, so a level or permission the service adds later needs no change here.
JSONAPI_TEXT_OUT_OF_LINE(AccessType);
JSONAPI_TEXT_OUT_OF_LINE(RunsPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(VariablesPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(StateVersionsPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(PellixMocksPermissionType);

// The keys under "attr" are read from the grant's attributes; Team and Workspace come from its
// relationships, which identify the two sides by type and ID.
JSONAPI_RECORD_OUT_OF_LINE(TeamAccess, "zve.TeamAccess", JSONAPI_FIELD(ID, .jsonapi = "primary,team-workspaces"),
    JSONAPI_FIELD(Access, .jsonapi = "attr,access"), JSONAPI_FIELD(Runs, .jsonapi = "attr,runs"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables"),
    JSONAPI_FIELD(StateVersions, .jsonapi = "attr,state-versions"),
    JSONAPI_FIELD(PellixMocks, .jsonapi = "attr,pellix-mocks"),
    JSONAPI_FIELD(WorkspaceLocking, .jsonapi = "attr,workspace-locking"),
    JSONAPI_FIELD(RunTasks, .jsonapi = "attr,run-tasks"),
    JSONAPI_FIELD(PolicyOverrides, .jsonapi = "attr,policy-overrides"),
    JSONAPI_FIELD(Team, .jsonapi = "relation,team"), JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"));

// A wrapper for one page of grants; like TeamList, it gives its members no keys.
JSONAPI_RECORD_OUT_OF_LINE(TeamAccessList, "zve.TeamAccessList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// WorkspaceID has no omitempty, so an empty one would go out as an empty filter; List refuses it
// first. The ID "ws-1" is sent as filter%5Bworkspace%5D%5Bid%5D=ws-1.
JSONAPI_RECORD_OUT_OF_LINE(TeamAccessListOptions, "zve.TeamAccessListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(WorkspaceID, .url = "filter[workspace][id]"));

// Access, Team and Workspace lack omitempty, and they are exactly the three that Add requires. The
// optional booleans keep absent and false apart: WorkspaceLocking given as false is written, while
// an absent RunTasks is not.
JSONAPI_RECORD_OUT_OF_LINE(TeamAccessAddOptions, "zve.TeamAccessAddOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,team-workspaces"), JSONAPI_FIELD(Access, .jsonapi = "attr,access"),
    JSONAPI_FIELD(Runs, .jsonapi = "attr,runs,omitempty"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables,omitempty"),
    JSONAPI_FIELD(StateVersions, .jsonapi = "attr,state-versions,omitempty"),
    JSONAPI_FIELD(PellixMocks, .jsonapi = "attr,pellix-mocks,omitempty"),
    JSONAPI_FIELD(WorkspaceLocking, .jsonapi = "attr,workspace-locking,omitempty"),
    JSONAPI_FIELD(RunTasks, .jsonapi = "attr,run-tasks,omitempty"),
    JSONAPI_FIELD(PolicyOverrides, .jsonapi = "attr,policy-overrides,omitempty"),
    JSONAPI_FIELD(Team, .jsonapi = "relation,team"), JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"));

// Has no relations: an update changes the level and the permissions of a grant but can't move it
// to another team or workspace. Here Access may be absent too, so a single permission can be
// changed alone.
JSONAPI_RECORD_OUT_OF_LINE(TeamAccessUpdateOptions, "zve.TeamAccessUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,team-workspaces"),
    JSONAPI_FIELD(Access, .jsonapi = "attr,access,omitempty"), JSONAPI_FIELD(Runs, .jsonapi = "attr,runs,omitempty"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables,omitempty"),
    JSONAPI_FIELD(StateVersions, .jsonapi = "attr,state-versions,omitempty"),
    JSONAPI_FIELD(PellixMocks, .jsonapi = "attr,pellix-mocks,omitempty"),
    JSONAPI_FIELD(WorkspaceLocking, .jsonapi = "attr,workspace-locking,omitempty"),
    JSONAPI_FIELD(RunTasks, .jsonapi = "attr,run-tasks,omitempty"),
    JSONAPI_FIELD(PolicyOverrides, .jsonapi = "attr,policy-overrides,omitempty"));

}  // namespace zve
