// A team's access to one workspace: the grant record (a level and, for a
// custom grant, one permission per capability), the documents that add and
// update one and the TeamAccesses service. Grants are added and listed on
// the flat "team-workspaces" collection: the team and the workspace travel
// in the document or the query.
//
// Example:
//   zve::TeamAccessAddOptions o{.Access = zve::AccessType("write")};
//   o.Team = std::make_shared<zve::Team>(zve::Team{.ID = "team-1"});
//   o.Workspace = workspace;   // only its ID is sent
//   auto grant = client->TeamAccess->Add(ctx, o);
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
struct Team;
struct Workspace;

// The level and the permissions of a grant; the service's values pass
// through as they are.
struct AccessType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AccessType);
struct RunsPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunsPermissionType);
struct VariablesPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(VariablesPermissionType);
struct StateVersionsPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(StateVersionsPermissionType);
struct PellixMocksPermissionType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PellixMocksPermissionType);

// Resource type "team-workspaces".
struct TeamAccess {
  std::string ID = {};
  AccessType Access = {};
  RunsPermissionType Runs = {};
  VariablesPermissionType Variables = {};
  StateVersionsPermissionType StateVersions = {};
  PellixMocksPermissionType PellixMocks = {};
  bool WorkspaceLocking = false;
  bool RunTasks = false;
  bool PolicyOverrides = false;
  std::shared_ptr<zve::Team> Team = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(TeamAccess);

struct TeamAccessList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<TeamAccess>> Items = {};
};
JSONAPI_DECLARE(TeamAccessList);

// WorkspaceID is always sent as filter[workspace][id].
struct TeamAccessListOptions : zve::ListOptions {
  std::string WorkspaceID = {};
};
JSONAPI_DECLARE(TeamAccessListOptions);

// Access is always written, null when absent; the permissions are left out
// when absent. Team and Workspace are sent by their IDs.
struct TeamAccessAddOptions {
  std::string Type = {};  // leave empty
  std::optional<AccessType> Access = {};
  std::optional<RunsPermissionType> Runs = {};
  std::optional<VariablesPermissionType> Variables = {};
  std::optional<StateVersionsPermissionType> StateVersions = {};
  std::optional<PellixMocksPermissionType> PellixMocks = {};
  std::optional<bool> WorkspaceLocking = {};
  std::optional<bool> RunTasks = {};
  std::optional<bool> PolicyOverrides = {};
  std::shared_ptr<zve::Team> Team = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(TeamAccessAddOptions);

// Every attribute is left out when absent.
struct TeamAccessUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<AccessType> Access = {};
  std::optional<RunsPermissionType> Runs = {};
  std::optional<VariablesPermissionType> Variables = {};
  std::optional<StateVersionsPermissionType> StateVersions = {};
  std::optional<PellixMocksPermissionType> PellixMocks = {};
  std::optional<bool> WorkspaceLocking = {};
  std::optional<bool> RunTasks = {};
  std::optional<bool> PolicyOverrides = {};
};
JSONAPI_DECLARE(TeamAccessUpdateOptions);

// A grant's ID is checked first: "invalid value for team access ID".
class TeamAccesses {
 public:
  virtual ~TeamAccesses() = default;
  // "access is required", "team is required", "workspace is required", in
  // that order, for the one absent.
  virtual errors::Result<TeamAccess> Add(const context::Context& ctx, const TeamAccessAddOptions& options) = 0;
  // "TeamAccessListOptions is required" for null options, then "workspace
  // ID is required" and "invalid value for workspace ID".
  virtual errors::Result<TeamAccessList> List(const context::Context& ctx, const TeamAccessListOptions* options) = 0;
  virtual errors::Result<TeamAccess> Read(const context::Context& ctx, const std::string& teamAccessID) = 0;
  virtual errors::Error Remove(const context::Context& ctx, const std::string& teamAccessID) = 0;
  // The document is not checked.
  virtual errors::Result<TeamAccess> Update(const context::Context& ctx, const std::string& teamAccessID,
                                            const TeamAccessUpdateOptions& options) = 0;
};

std::unique_ptr<zve::TeamAccesses> newTeamAccesses(const Client& c);

}  // namespace zve
