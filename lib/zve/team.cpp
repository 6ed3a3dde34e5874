/*
 * Turns the five team operations into HTTP requests and tells the codec how the team records map
 * to JSON:API documents and query keys. Each method starts an op with a verb and a path, chains
 * its checks and options and ends in send, so the order of the chain is the order in which errors
 * are reported. Create, List, Read and Update decode a record from the answer; Delete yields just
 * an error. The descriptions in the second half are the wire format: a wrong string there still
 * compiles but changes what is sent or read.
 */
#include "lib/zve/team.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/organization_membership.h"
#include "lib/zve/user.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// List's own error for an empty entry in Names; a missing name in Create is reported with
// kNameRequired instead.
const errors::Error kEmptyTeamName = errors::New("team name can not be empty");

// Holds nothing but the client, so calls share no state here. It sits in the anonymous namespace
// and is reached through newTeams and the Teams interface.
class teams : public zve::Teams {
 public:
  explicit teams(const Client& c) : client(c) {}

  // Posts to the organization's collection, since a new team has no ID to put in the path. The
  // organization is checked before the name, so a call with both wrong reports the organization.
  errors::Result<Team> Create(const context::Context& ctx, const std::string& organization,
                              const TeamCreateOptions& options) override {
    return op(client, ctx, "POST", "organizations/%s/teams")
        .id(organization, kBadOrganization)
        .required(options.Name, kNameRequired)
        .options(&options)
        .send<Team>();
  }
  // send without a type decodes no record and gives back the plain error.
  errors::Error Delete(const context::Context& ctx, const std::string& teamID) override {
    return op(client, ctx, "DELETE", "teams/%s").id(teamID, kBadTeamID).send();
  }
  // The lambda captures options by reference; that holds because the whole chain, up to send, ends
  // within this one statement.
  errors::Result<TeamList> List(const context::Context& ctx, const std::string& organization,
                                const TeamListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/teams")
        .id(organization, kBadOrganization)
        .check([&]() -> errors::Error {
          // Null means a listing without filters and is no error. This test has to come before the
          // loop, which dereferences the pointer.
          if (options == nullptr) return nullptr;
          // An empty Names passes and its key is left out. Since the entries are joined with
          // commas, {"ops", ""} would otherwise go out as "ops,"; here the second entry stops the
          // call.
          for (const std::string& name : options->Names) {
            if (name.empty()) return kEmptyTeamName;
          }
          return nullptr;
        })
        .options(options)
        .send<TeamList>();
  }
  // Takes no options and so asks for no related resources; listing a team's members goes through
  // TeamMembers, which adds an include to the same path.
  errors::Result<Team> Read(const context::Context& ctx, const std::string& teamID) override {
    return op(client, ctx, "GET", "teams/%s").id(teamID, kBadTeamID).send<Team>();
  }
  // Has no required check, unlike Create: a call may leave Name absent to change something else,
  // and then the document doesn't mention it.
  errors::Result<Team> Update(const context::Context& ctx, const std::string& teamID,
                              const TeamUpdateOptions& options) override {
    return op(client, ctx, "PATCH", "teams/%s").id(teamID, kBadTeamID).options(&options).send<Team>();
  }

  // Borrowed, not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

// The caller owns the service, but not the client it refers to.
std::unique_ptr<zve::Teams> newTeams(const Client& c) { return std::make_unique<teams>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Has no primary member because it isn't a resource of its own: it is the value of the team's
// permissions attribute.
JSONAPI_RECORD_OUT_OF_LINE(TeamPermissions, "zve.TeamPermissions",
    JSONAPI_FIELD(CanDestroy, .jsonapi = "attr,can-destroy"),
    JSONAPI_FIELD(CanUpdateMembership, .jsonapi = "attr,can-update-membership"));

// Used when reading a team. A new right has to be added in four places: this struct and its
// description, and OrganizationAccessOptions and its description. A right missing from the latter
// pair could be read but not set.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationAccess, "zve.OrganizationAccess",
    JSONAPI_FIELD(ManagePolicies, .jsonapi = "attr,manage-policies"),
    JSONAPI_FIELD(ManagePolicyOverrides, .jsonapi = "attr,manage-policy-overrides"),
    JSONAPI_FIELD(DelegatePolicyOverrides, .jsonapi = "attr,delegate-policy-overrides"),
    JSONAPI_FIELD(ManageWorkspaces, .jsonapi = "attr,manage-workspaces"),
    JSONAPI_FIELD(ManageVCSSettings, .jsonapi = "attr,manage-vcs-settings"),
    JSONAPI_FIELD(ManageProviders, .jsonapi = "attr,manage-providers"),
    JSONAPI_FIELD(ManageModules, .jsonapi = "attr,manage-modules"),
    JSONAPI_FIELD(ManageRunTasks, .jsonapi = "attr,manage-run-tasks"),
    JSONAPI_FIELD(ManageProjects, .jsonapi = "attr,manage-projects"),
    JSONAPI_FIELD(ReadWorkspaces, .jsonapi = "attr,read-workspaces"),
    JSONAPI_FIELD(ReadProjects, .jsonapi = "attr,read-projects"),
    JSONAPI_FIELD(ManageMembership, .jsonapi = "attr,manage-membership"),
    JSONAPI_FIELD(ManageTeams, .jsonapi = "attr,manage-teams"),
    JSONAPI_FIELD(ManageOrganizationAccess, .jsonapi = "attr,manage-organization-access"),
    JSONAPI_FIELD(AccessSecretTeams, .jsonapi = "attr,access-secret-teams"),
    JSONAPI_FIELD(ManageAgentPools, .jsonapi = "attr,manage-agent-pools"));

// The primary entry ties ID to the resource type "teams". Keys mostly follow the member names, but
// UserCount reads "users-count", so don't derive them mechanically. The two relations hold types
// that team.h only forward-declares; the includes at the top complete them.
JSONAPI_RECORD_OUT_OF_LINE(Team, "zve.Team", JSONAPI_FIELD(ID, .jsonapi = "primary,teams"),
    JSONAPI_FIELD(IsUnified, .jsonapi = "attr,is-unified"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(OrganizationAccess, .jsonapi = "attr,organization-access"),
    JSONAPI_FIELD(Visibility, .jsonapi = "attr,visibility"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(UserCount, .jsonapi = "attr,users-count"),
    JSONAPI_FIELD(SSOTeamID, .jsonapi = "attr,sso-team-id"),
    JSONAPI_FIELD(AllowMemberTokenManagement, .jsonapi = "attr,allow-member-token-management"),
    JSONAPI_FIELD(Users, .jsonapi = "relation,users"),
    JSONAPI_FIELD(OrganizationMemberships, .jsonapi = "relation,organization-memberships"));

// The members have no keys, as a list is a wrapper around resources and not a resource with
// attributes.
JSONAPI_RECORD_OUT_OF_LINE(TeamList, "zve.TeamList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(TeamIncludeOpt);

// JSONAPI_BASE brings in the members inherited from ListOptions. As an example, Names {"ops",
// "dev"} becomes filter[names] with the value ops,dev before URL escaping.
JSONAPI_RECORD_OUT_OF_LINE(TeamListOptions, "zve.TeamListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"), JSONAPI_FIELD(Names, .url = "filter[names],omitempty"),
    JSONAPI_FIELD(Query, .url = "q,omitempty"));

// Uses .json keys, not .jsonapi, because this is a plain object nested in an attribute. With
// ManagePolicies true and ReadProjects false it gives
// {"manage-policies":true,"read-projects":false}; the other flags don't appear.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationAccessOptions, "zve.OrganizationAccessOptions",
    JSONAPI_FIELD(ManagePolicies, .json = "manage-policies,omitempty"),
    JSONAPI_FIELD(ManagePolicyOverrides, .json = "manage-policy-overrides,omitempty"),
    JSONAPI_FIELD(DelegatePolicyOverrides, .json = "delegate-policy-overrides,omitempty"),
    JSONAPI_FIELD(ManageWorkspaces, .json = "manage-workspaces,omitempty"),
    JSONAPI_FIELD(ManageVCSSettings, .json = "manage-vcs-settings,omitempty"),
    JSONAPI_FIELD(ManageProviders, .json = "manage-providers,omitempty"),
    JSONAPI_FIELD(ManageModules, .json = "manage-modules,omitempty"),
    JSONAPI_FIELD(ManageRunTasks, .json = "manage-run-tasks,omitempty"),
    JSONAPI_FIELD(ManageProjects, .json = "manage-projects,omitempty"),
    JSONAPI_FIELD(ReadWorkspaces, .json = "read-workspaces,omitempty"),
    JSONAPI_FIELD(ReadProjects, .json = "read-projects,omitempty"),
    JSONAPI_FIELD(ManageMembership, .json = "manage-membership,omitempty"),
    JSONAPI_FIELD(ManageTeams, .json = "manage-teams,omitempty"),
    JSONAPI_FIELD(ManageOrganizationAccess, .json = "manage-organization-access,omitempty"),
    JSONAPI_FIELD(AccessSecretTeams, .json = "access-secret-teams,omitempty"),
    JSONAPI_FIELD(ManageAgentPools, .json = "manage-agent-pools,omitempty"));

// Name is the one attribute without omitempty, so an absent name would be written as null; the
// required check in Create refuses the call before that.
JSONAPI_RECORD_OUT_OF_LINE(TeamCreateOptions, "zve.TeamCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,teams"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(SSOTeamID, .jsonapi = "attr,sso-team-id,omitempty"),
    JSONAPI_FIELD(OrganizationAccess, .jsonapi = "attr,organization-access,omitempty"),
    JSONAPI_FIELD(Visibility, .jsonapi = "attr,visibility,omitempty"),
    JSONAPI_FIELD(AllowMemberTokenManagement, .jsonapi = "attr,allow-member-token-management,omitempty"));

// Differs from the create description only in the omitempty on Name. With just Visibility set, the
// attributes hold the one key "visibility", and the name isn't touched by accident.
JSONAPI_RECORD_OUT_OF_LINE(TeamUpdateOptions, "zve.TeamUpdateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,teams"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(SSOTeamID, .jsonapi = "attr,sso-team-id,omitempty"),
    JSONAPI_FIELD(OrganizationAccess, .jsonapi = "attr,organization-access,omitempty"),
    JSONAPI_FIELD(Visibility, .jsonapi = "attr,visibility,omitempty"),
    JSONAPI_FIELD(AllowMemberTokenManagement, .jsonapi = "attr,allow-member-token-management,omitempty"));

}  // namespace zve
