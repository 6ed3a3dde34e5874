// Teams of an organization: the team record with the organization-wide
// access it is granted, the documents that create and update one and the
// Teams service. Tokens, memberships, workspaces and notification
// configurations point to a team.
//
// Example (a team that may manage policies and nothing else of the
// organization):
//   zve::TeamCreateOptions o{.Name = "ops"};
//   o.OrganizationAccess = zve::OrganizationAccessOptions{.ManagePolicies = true};
//   auto team = client->Teams->Create(ctx, "acme", o);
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
struct OrganizationMembership;
struct User;

// What the caller's token may do with the team.
struct TeamPermissions {
  bool CanDestroy = false;
  bool CanUpdateMembership = false;
};
JSONAPI_DECLARE(TeamPermissions);

// The organization-wide rights of a team's members.
struct OrganizationAccess {
  bool ManagePolicies = false;
  bool ManagePolicyOverrides = false;
  bool DelegatePolicyOverrides = false;
  bool ManageWorkspaces = false;
  bool ManageVCSSettings = false;
  bool ManageProviders = false;
  bool ManageModules = false;
  bool ManageRunTasks = false;
  bool ManageProjects = false;
  bool ReadWorkspaces = false;
  bool ReadProjects = false;
  bool ManageMembership = false;
  bool ManageTeams = false;
  bool ManageOrganizationAccess = false;
  bool AccessSecretTeams = false;
  bool ManageAgentPools = false;
};
JSONAPI_DECLARE(OrganizationAccess);

// Resource type "teams". Users and OrganizationMemberships hold what the
// answer included.
struct Team {
  std::string ID = {};
  bool IsUnified = false;
  std::string Name = {};
  std::shared_ptr<zve::OrganizationAccess> OrganizationAccess = {};
  std::string Visibility = {};
  std::shared_ptr<TeamPermissions> Permissions = {};
  int UserCount = 0;
  std::string SSOTeamID = {};
  bool AllowMemberTokenManagement = false;
  std::vector<std::shared_ptr<User>> Users = {};
  std::vector<std::shared_ptr<OrganizationMembership>> OrganizationMemberships = {};
};
JSONAPI_DECLARE(Team);

struct TeamList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Team>> Items = {};
};
JSONAPI_DECLARE(TeamList);

// A related resource to include: "users" or "organization-memberships";
// the caller's texts go out as they are.
struct TeamIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TeamIncludeOpt);

// Every key is left out when empty; the names are joined with "," into the
// one filter[names] key.
struct TeamListOptions : zve::ListOptions {
  std::vector<TeamIncludeOpt> Include = {};
  std::vector<std::string> Names = {};
  std::string Query = {};
};
JSONAPI_DECLARE(TeamListOptions);

// A plain JSON object inside the organization-access attribute: an absent
// flag is left out, a given false is sent.
struct OrganizationAccessOptions {
  std::optional<bool> ManagePolicies = {};
  std::optional<bool> ManagePolicyOverrides = {};
  std::optional<bool> DelegatePolicyOverrides = {};
  std::optional<bool> ManageWorkspaces = {};
  std::optional<bool> ManageVCSSettings = {};
  std::optional<bool> ManageProviders = {};
  std::optional<bool> ManageModules = {};
  std::optional<bool> ManageRunTasks = {};
  std::optional<bool> ManageProjects = {};
  std::optional<bool> ReadWorkspaces = {};
  std::optional<bool> ReadProjects = {};
  std::optional<bool> ManageMembership = {};
  std::optional<bool> ManageTeams = {};
  std::optional<bool> ManageOrganizationAccess = {};
  std::optional<bool> AccessSecretTeams = {};
  std::optional<bool> ManageAgentPools = {};
};
JSONAPI_DECLARE(OrganizationAccessOptions);

// Name is always written, null when absent; the rest is left out when
// absent.
struct TeamCreateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Name = {};
  std::optional<std::string> SSOTeamID = {};
  std::optional<OrganizationAccessOptions> OrganizationAccess = {};
  std::optional<std::string> Visibility = {};
  std::optional<bool> AllowMemberTokenManagement = {};
};
JSONAPI_DECLARE(TeamCreateOptions);

// Every member is left out when absent.
struct TeamUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Name = {};
  std::optional<std::string> SSOTeamID = {};
  std::optional<OrganizationAccessOptions> OrganizationAccess = {};
  std::optional<std::string> Visibility = {};
  std::optional<bool> AllowMemberTokenManagement = {};
};
JSONAPI_DECLARE(TeamUpdateOptions);

// Every identifier is checked first: "invalid value for organization" or
// "invalid value for team ID".
class Teams {
 public:
  virtual ~Teams() = default;
  // Then "name is required" when Name is absent or empty; a name with a
  // blank in it is sent.
  virtual errors::Result<Team> Create(const context::Context& ctx, const std::string& organization,
                                      const TeamCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& teamID) = 0;
  // options may be null; then "team name can not be empty" for an empty
  // entry of Names.
  virtual errors::Result<TeamList> List(const context::Context& ctx, const std::string& organization,
                                        const TeamListOptions* options) = 0;
  virtual errors::Result<Team> Read(const context::Context& ctx, const std::string& teamID) = 0;
  virtual errors::Result<Team> Update(const context::Context& ctx, const std::string& teamID,
                                      const TeamUpdateOptions& options) = 0;
};

std::unique_ptr<zve::Teams> newTeams(const Client& c);

}  // namespace zve
