/*
 * Implements the service that grants a team access to a project. A method describes its request as
 * one chain from op: HTTP method and path, the checks on the ID or options, the options to send
 * and last send, whose type argument names the record to decode. A failed check comes back as the
 * call's error. The second half tells the codec how record fields map to attributes, relations,
 * JSON keys and query parameters, so the header's structs and these descriptions have to change
 * together.
 */
#include "lib/zve/team_project_access.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/project.h"
#include "lib/zve/team.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Read, Remove and Update pass this same error along with the ID, so a bad ID gives one text in
// all three.
const errors::Error kBadTeamProjectAccessID = errors::New("invalid value for team project access ID");
const errors::Error kBadAccessType = errors::New("invalid type for team project access");

// One of the five levels, compared exactly.
errors::Error checkAccessType(const TeamProjectAccessType& t) {
  // An equal level ends the search with nullptr, an error value that counts as ok. "Read" and ""
  // equal none of the five, so the loop runs out.
  for (const char* level : {"read", "write", "maintain", "admin", "custom"}) {
    if (t.String() == level) return nullptr;
  }
  return kBadAccessType;
}

class teamProjectAccesses : public zve::TeamProjectAccesses {
 public:
  explicit teamProjectAccesses(const Client& c) : client(c) {}

  errors::Result<TeamProjectAccess> Add(const context::Context& ctx,
                                        const TeamProjectAccessAddOptions& options) override {
    // The check names its return type because it returns an Error in some places and nullptr in
    // another, from which no common type could be deduced.
    return op(client, ctx, "POST", "team-projects")
        .check([&]() -> errors::Error {
          // The order decides which error is reported: an empty level with neither team nor
          // project fails on the level.
          if (auto err = checkAccessType(options.Access); !err.ok()) return err;
          if (options.Team == nullptr) return kTeamRequired;
          if (options.Project == nullptr) return kProjectRequired;
          return nullptr;
        })
        .options(&options)
        .send<TeamProjectAccess>();
  }
  errors::Result<TeamProjectAccessList> List(const context::Context& ctx,
                                             TeamProjectAccessListOptions options) override {
    // The project ID goes into the query, not into the path, so it is tested with check instead of
    // id. The options are this call's own copy and live until send returns.
    return op(client, ctx, "GET", "team-projects")
        .check([&] { return validStringID(options.ProjectID) ? errors::Error() : kBadProjectID; })
        .options(&options)
        .send<TeamProjectAccessList>();
  }
  errors::Result<TeamProjectAccess> Read(const context::Context& ctx,
                                         const std::string& teamProjectAccessID) override {
    // id fills the %s and names the error for a refused value: "tprj-1" gives
    // team-projects/tprj-1, "a b" gives the error.
    return op(client, ctx, "GET", "team-projects/%s")
        .id(teamProjectAccessID, kBadTeamProjectAccessID)
        .send<TeamProjectAccess>();
  }
  errors::Error Remove(const context::Context& ctx, const std::string& teamProjectAccessID) override {
    return op(client, ctx, "DELETE", "team-projects/%s").id(teamProjectAccessID, kBadTeamProjectAccessID).send();
  }
  // An empty ID with the level "Read" reports the ID, as that is checked first. A level left out
  // skips the level check, while a given empty one goes through it and fails.
  errors::Result<TeamProjectAccess> Update(const context::Context& ctx, const std::string& teamProjectAccessID,
                                           const TeamProjectAccessUpdateOptions& options) override {
    // Without a level the document goes without "access", so that the
    // permissions can change alone.
    return op(client, ctx, "PATCH", "team-projects/%s")
        .id(teamProjectAccessID, kBadTeamProjectAccessID)
        .check([&] { return options.Access.has_value() ? checkAccessType(*options.Access) : errors::Error(); })
        .options(&options)
        .send<TeamProjectAccess>();
  }

  // Not owned: the client must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::TeamProjectAccesses> newTeamProjectAccesses(const Client& c) {
  return std::make_unique<teamProjectAccesses>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// One line for each text type the header declares with JSONAPI_DECLARE; a new permission type
// needs both.
JSONAPI_TEXT_OUT_OF_LINE(TeamProjectAccessType);
JSONAPI_TEXT_OUT_OF_LINE(ProjectSettingsPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(ProjectTeamsPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(ProjectVariableSetsPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(WorkspaceRunsPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(WorkspacePellixMocksPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(WorkspaceStateVersionsPermissionType);
JSONAPI_TEXT_OUT_OF_LINE(WorkspaceVariablesPermissionType);

// Describes the answer's side: "settings":"delete" ends up in ProjectSettingsPermission. Requests
// use the separate Options record below, whose fields are optional.
JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessProjectPermissions, "zve.TeamProjectAccessProjectPermissions",
    JSONAPI_FIELD(ProjectSettingsPermission, .jsonapi = "attr,settings"),
    JSONAPI_FIELD(ProjectTeamsPermission, .jsonapi = "attr,teams"),
    JSONAPI_FIELD(ProjectVariableSetsPermission, .jsonapi = "attr,variable-sets"));

// The flags are plain bools, so after decoding a flag the answer lacked cannot be told from one
// given as false.
JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessWorkspacePermissions, "zve.TeamProjectAccessWorkspacePermissions",
    JSONAPI_FIELD(WorkspaceRunsPermission, .jsonapi = "attr,runs"),
    JSONAPI_FIELD(WorkspacePellixMocksPermission, .jsonapi = "attr,pellix-mocks"),
    JSONAPI_FIELD(WorkspaceStateVersionsPermission, .jsonapi = "attr,state-versions"),
    JSONAPI_FIELD(WorkspaceVariablesPermission, .jsonapi = "attr,variables"),
    JSONAPI_FIELD(WorkspaceCreatePermission, .jsonapi = "attr,create"),
    JSONAPI_FIELD(WorkspaceLockingPermission, .jsonapi = "attr,locking"),
    JSONAPI_FIELD(WorkspaceMovePermission, .jsonapi = "attr,move"),
    JSONAPI_FIELD(WorkspaceDeletePermission, .jsonapi = "attr,delete"),
    JSONAPI_FIELD(WorkspaceRunTasksPermission, .jsonapi = "attr,run-tasks"),
    JSONAPI_FIELD(WorkspacePolicyOverridesPermission, .jsonapi = "attr,policy-overrides"));

JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccess, "zve.TeamProjectAccess",
    JSONAPI_FIELD(ID, .jsonapi = "primary,team-projects"), JSONAPI_FIELD(Access, .jsonapi = "attr,access"),
    JSONAPI_FIELD(ProjectAccess, .jsonapi = "attr,project-access"),
    JSONAPI_FIELD(WorkspaceAccess, .jsonapi = "attr,workspace-access"),
    JSONAPI_FIELD(Team, .jsonapi = "relation,team"), JSONAPI_FIELD(Project, .jsonapi = "relation,project"));

JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessList, "zve.TeamProjectAccessList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// The base adds the ListOptions fields to the same query. The brackets are escaped when sent:
// prj-1 becomes filter%5Bproject%5D%5Bid%5D=prj-1.
JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessListOptions, "zve.TeamProjectAccessListOptions",
    JSONAPI_BASE(ListOptions), JSONAPI_FIELD(ProjectID, .url = "filter[project][id]"));

JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessProjectPermissionsOptions,
    "zve.TeamProjectAccessProjectPermissionsOptions", JSONAPI_FIELD(Settings, .json = "settings,omitempty"),
    JSONAPI_FIELD(Teams, .json = "teams,omitempty"), JSONAPI_FIELD(VariableSets, .json = "variable-sets,omitempty"));

// omitempty goes by whether the optional is set, not by the flag's value: Locking = false is
// written as "locking":false, an unset Locking leaves no key. A plain bool would lose that
// difference.
JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessWorkspacePermissionsOptions,
    "zve.TeamProjectAccessWorkspacePermissionsOptions", JSONAPI_FIELD(Runs, .json = "runs,omitempty"),
    JSONAPI_FIELD(PellixMocks, .json = "pellix-mocks,omitempty"),
    JSONAPI_FIELD(StateVersions, .json = "state-versions,omitempty"),
    JSONAPI_FIELD(Variables, .json = "variables,omitempty"), JSONAPI_FIELD(Create, .json = "create,omitempty"),
    JSONAPI_FIELD(Locking, .json = "locking,omitempty"), JSONAPI_FIELD(Move, .json = "move,omitempty"),
    JSONAPI_FIELD(Delete, .json = "delete,omitempty"), JSONAPI_FIELD(RunTasks, .json = "run-tasks,omitempty"),
    JSONAPI_FIELD(PolicyOverrides, .json = "policy-overrides,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessAddOptions, "zve.TeamProjectAccessAddOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,team-projects"), JSONAPI_FIELD(Access, .jsonapi = "attr,access"),
    JSONAPI_FIELD(ProjectAccess, .jsonapi = "attr,project-access,omitempty"),
    JSONAPI_FIELD(WorkspaceAccess, .jsonapi = "attr,workspace-access,omitempty"),
    JSONAPI_FIELD(Team, .jsonapi = "relation,team"), JSONAPI_FIELD(Project, .jsonapi = "relation,project"));

// There is no team or project here, so an update changes the level and the permissions but not
// which team and project the grant joins.
JSONAPI_RECORD_OUT_OF_LINE(TeamProjectAccessUpdateOptions, "zve.TeamProjectAccessUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,team-projects"),
    JSONAPI_FIELD(Access, .jsonapi = "attr,access,omitempty"),
    JSONAPI_FIELD(ProjectAccess, .jsonapi = "attr,project-access,omitempty"),
    JSONAPI_FIELD(WorkspaceAccess, .jsonapi = "attr,workspace-access,omitempty"));

}  // namespace zve
