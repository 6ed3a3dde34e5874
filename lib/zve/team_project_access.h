// A team's access to one project: the grant record (a level and, for a
// custom grant, the project permissions and those the team gets on the
// project's workspaces), the documents that add and update one and the
// TeamProjectAccesses service. Grants are added and listed on the flat
// "team-projects" collection.
//
// Example (a custom grant that may not lock the project's workspaces):
//   zve::TeamProjectAccessAddOptions o{.Access = "custom"};
//   o.WorkspaceAccess = zve::TeamProjectAccessWorkspacePermissionsOptions{.Locking = false};
//   o.Team = team;
//   o.Project = project;
//   auto grant = client->TeamProjectAccess->Add(ctx, o);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;
struct Project;
struct Team;

// The level of a grant: "read", "write", "maintain", "admin" or "custom",
// exactly so.
struct TeamProjectAccessType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TeamProjectAccessType);

// The permissions of a custom grant; the service's values pass through as
// they are.
struct ProjectSettingsPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ProjectSettingsPermissionType);
struct ProjectTeamsPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ProjectTeamsPermissionType);
struct ProjectVariableSetsPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ProjectVariableSetsPermissionType);
struct WorkspaceRunsPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(WorkspaceRunsPermissionType);
struct WorkspacePellixMocksPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(WorkspacePellixMocksPermissionType);
struct WorkspaceStateVersionsPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(WorkspaceStateVersionsPermissionType);
struct WorkspaceVariablesPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(WorkspaceVariablesPermissionType);

struct TeamProjectAccessProjectPermissions {
  ProjectSettingsPermissionType ProjectSettingsPermission = {};
  ProjectTeamsPermissionType ProjectTeamsPermission = {};
  ProjectVariableSetsPermissionType ProjectVariableSetsPermission = {};
};
JSONAPI_DECLARE(TeamProjectAccessProjectPermissions);

struct TeamProjectAccessWorkspacePermissions {
  WorkspaceRunsPermissionType WorkspaceRunsPermission = {};
  WorkspacePellixMocksPermissionType WorkspacePellixMocksPermission = {};
  WorkspaceStateVersionsPermissionType WorkspaceStateVersionsPermission = {};
  WorkspaceVariablesPermissionType WorkspaceVariablesPermission = {};
  bool WorkspaceCreatePermission = false;
  bool WorkspaceLockingPermission = false;
  bool WorkspaceMovePermission = false;
  bool WorkspaceDeletePermission = false;
  bool WorkspaceRunTasksPermission = false;
  bool WorkspacePolicyOverridesPermission = false;
};
JSONAPI_DECLARE(TeamProjectAccessWorkspacePermissions);

// Resource type "team-projects".
struct TeamProjectAccess {
  std::string ID = {};
  TeamProjectAccessType Access = {};
  std::shared_ptr<TeamProjectAccessProjectPermissions> ProjectAccess = {};
  std::shared_ptr<TeamProjectAccessWorkspacePermissions> WorkspaceAccess = {};
  std::shared_ptr<zve::Team> Team = {};
  std::shared_ptr<zve::Project> Project = {};
};
JSONAPI_DECLARE(TeamProjectAccess);

struct TeamProjectAccessList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<TeamProjectAccess>> Items = {};
};
JSONAPI_DECLARE(TeamProjectAccessList);

// ProjectID is always sent as filter[project][id].
struct TeamProjectAccessListOptions : zve::ListOptions {
  std::string ProjectID = {};
};
JSONAPI_DECLARE(TeamProjectAccessListOptions);

// A plain JSON object inside project-access; an absent permission is left
// out.
struct TeamProjectAccessProjectPermissionsOptions {
  std::optional<ProjectSettingsPermissionType> Settings = {};
  std::optional<ProjectTeamsPermissionType> Teams = {};
  std::optional<ProjectVariableSetsPermissionType> VariableSets = {};
};
JSONAPI_DECLARE(TeamProjectAccessProjectPermissionsOptions);

// A plain JSON object inside workspace-access; an absent permission or
// flag is left out, a given false is sent.
struct TeamProjectAccessWorkspacePermissionsOptions {
  std::optional<WorkspaceRunsPermissionType> Runs = {};
  std::optional<WorkspacePellixMocksPermissionType> PellixMocks = {};
  std::optional<WorkspaceStateVersionsPermissionType> StateVersions = {};
  std::optional<WorkspaceVariablesPermissionType> Variables = {};
  std::optional<bool> Create = {};
  std::optional<bool> Locking = {};
  std::optional<bool> Move = {};
  std::optional<bool> Delete = {};
  std::optional<bool> RunTasks = {};
  std::optional<bool> PolicyOverrides = {};
};
JSONAPI_DECLARE(TeamProjectAccessWorkspacePermissionsOptions);

// Access is always written; the permission objects are left out when
// absent and sent whenever given, whatever the level. Team and Project are
// sent by their IDs.
struct TeamProjectAccessAddOptions {
  std::string Type = {};  // leave empty
  TeamProjectAccessType Access = {};
  std::optional<TeamProjectAccessProjectPermissionsOptions> ProjectAccess = {};
  std::optional<TeamProjectAccessWorkspacePermissionsOptions> WorkspaceAccess = {};
  std::shared_ptr<zve::Team> Team = {};
  std::shared_ptr<zve::Project> Project = {};
};
JSONAPI_DECLARE(TeamProjectAccessAddOptions);

// Every attribute is left out when absent: without Access only the
// permissions change.
struct TeamProjectAccessUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<TeamProjectAccessType> Access = {};
  std::optional<TeamProjectAccessProjectPermissionsOptions> ProjectAccess = {};
  std::optional<TeamProjectAccessWorkspacePermissionsOptions> WorkspaceAccess = {};
};
JSONAPI_DECLARE(TeamProjectAccessUpdateOptions);

// A grant's ID is checked first: "invalid value for team project access
// ID". A level that is not one of the five fails with "invalid type for
// team project access".
class TeamProjectAccesses {
 public:
  virtual ~TeamProjectAccesses() = default;
  // The level, then "team is required", then "project is required".
  virtual errors::Result<TeamProjectAccess> Add(const context::Context& ctx,
                                                const TeamProjectAccessAddOptions& options) = 0;
  // "invalid value for project ID" unless ProjectID is an identifier.
  virtual errors::Result<TeamProjectAccessList> List(const context::Context& ctx,
                                                     TeamProjectAccessListOptions options) = 0;
  virtual errors::Result<TeamProjectAccess> Read(const context::Context& ctx,
                                                 const std::string& teamProjectAccessID) = 0;
  virtual errors::Error Remove(const context::Context& ctx, const std::string& teamProjectAccessID) = 0;
  // The ID, then the level when one is given (an empty one fails too).
  virtual errors::Result<TeamProjectAccess> Update(const context::Context& ctx,
                                                   const std::string& teamProjectAccessID,
                                                   const TeamProjectAccessUpdateOptions& options) = 0;
};

std::unique_ptr<zve::TeamProjectAccesses> newTeamProjectAccesses(const Client& c);

}  // namespace zve
