/*
 * Adds, removes and lists the members of a team, named by user name or by organization membership
 * ID. Add and Remove both go through change, which picks the relation path, turns the strings into
 * resources that carry only an ID and sends them as the document. The listings read the team
 * itself with one relation included and return just that relation from the decoded Team.
 */
#include "lib/zve/team_member.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/op.h"
#include "lib/zve/organization_membership.h"
#include "lib/zve/team.h"
#include "lib/zve/user.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Used twice in change: by its own check when both lists are absent, and as an error handed to
// relations along with the entries.
const errors::Error kNoMembers = errors::New("usernames or organization membership ids are required");
const errors::Error kBothKinds = errors::New("only one of usernames or organization membership ids can be provided");
// This and the next error are handed to relations for the kind of list in use, so a bad entry is
// reported under the name the caller knows.
const errors::Error kBadUsernames = errors::New("invalid value for usernames");
const errors::Error kBadMembershipIDs = errors::New("invalid value for organization membership ids");

// The entries of a member document: a resource that carries only its ID,
// a user name or a membership ID.
struct teamMemberUser {
  std::string Username = {};
};
// As the primary member, the name takes the place of the resource ID: "ann" becomes
// {"type":"users","id":"ann"}.
JSONAPI_RECORD(teamMemberUser, "zve.teamMemberUser", JSONAPI_FIELD(Username, .jsonapi = "primary,users"));

struct teamMemberOrgMembership {
  std::string ID = {};
};
// The same shape for the other kind, so "ou-1" becomes
// {"type":"organization-memberships","id":"ou-1"}.
JSONAPI_RECORD(teamMemberOrgMembership, "zve.teamMemberOrgMembership",
               JSONAPI_FIELD(ID, .jsonapi = "primary,organization-memberships"));

// The query of a member list: the team with one relation included.
struct teamMemberListOptions {
  // A separate query type because Teams::Read has no options to carry an include.
  std::vector<TeamIncludeOpt> Include = {};
};
JSONAPI_RECORD(teamMemberListOptions, "zve.teamMemberListOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

// One entry of type E per ID, in order; absent for an absent list.
template <class E>
std::optional<std::vector<std::shared_ptr<E>>> memberEntries(const std::optional<std::vector<std::string>>& ids) {
  // Keeps an absent list apart from an empty one, which comes back as a present list without
  // entries.
  if (!ids.has_value()) return std::nullopt;
  std::vector<std::shared_ptr<E>> out;
  out.reserve(ids->size());
  // E{id} fills the first member, so E must be an aggregate that begins with its ID string. Empty
  // and repeated strings are kept; nothing is filtered here.
  for (const std::string& id : *ids) out.push_back(std::make_shared<E>(E{id}));
  return out;
}

class teamMembers : public zve::TeamMembers {
 public:
  explicit teamMembers(const Client& c) : client(c) {}

  errors::Error Add(const context::Context& ctx, const std::string& teamID,
                    const TeamMemberAddOptions& options) override {
    return change(ctx, "POST", teamID, options.Usernames, options.OrganizationMembershipIDs);
  }
  errors::Result<std::vector<std::shared_ptr<User>>> List(const context::Context& ctx,
                                                          const std::string& teamID) override {
    // List is just another name for ListUsers.
    return ListUsers(ctx, teamID);
  }
  errors::Result<std::vector<std::shared_ptr<OrganizationMembership>>> ListOrganizationMemberships(
      const context::Context& ctx, const std::string& teamID) override {
    // The outer braces fill the struct and the inner ones its Include list, with a single entry.
    const teamMemberListOptions o{{"organization-memberships"}};
    // sendAs decodes a whole Team, then the lambda picks out the list; copying it copies shared
    // pointers, not the records.
    return op(client, ctx, "GET", "teams/%s")
        .id(teamID, kBadTeamID)
        .options(&o)
        .sendAs<Team>([](const Team& t) { return t.OrganizationMemberships; });
  }
  errors::Result<std::vector<std::shared_ptr<User>>> ListUsers(const context::Context& ctx,
                                                               const std::string& teamID) override {
    const teamMemberListOptions o{{"users"}};
    return op(client, ctx, "GET", "teams/%s")
        .id(teamID, kBadTeamID)
        .options(&o)
        .sendAs<Team>([](const Team& t) { return t.Users; });
  }
  errors::Error Remove(const context::Context& ctx, const std::string& teamID,
                       const TeamMemberRemoveOptions& options) override {
    // The DELETE goes to the team's relationship path with the members in its document, so it
    // takes out those members and leaves the team in place.
    return change(ctx, "DELETE", teamID, options.Usernames, options.OrganizationMembershipIDs);
  }

  // Not owned; it has to outlive the service.
  const Client& client;

 private:
  // The one relation change behind Add and Remove: the kind is "users" for
  // a list of user names with entries, else "organization-memberships".
  errors::Error change(const context::Context& ctx, std::string_view method, const std::string& teamID,
                       const std::optional<std::vector<std::string>>& usernames,
                       const std::optional<std::vector<std::string>>& membershipIDs) {
    const bool byUsername = usernames.has_value() && !usernames->empty();
    // Both lists are converted up front, before any check; an absent one simply stays absent. The
    // results are named locals so that they last until send.
    const auto users = memberEntries<teamMemberUser>(usernames);
    const auto memberships = memberEntries<teamMemberOrgMembership>(membershipIDs);
    Op o = op(client, ctx, method,
              byUsername ? "teams/%s/relationships/users" : "teams/%s/relationships/organization-memberships");
    // The team ID is checked before the lists, so a bad ID is the error reported when both are
    // wrong.
    o.id(teamID, kBadTeamID).check([&]() -> errors::Error {
      // Exactly one list must be present, and presence is what counts: an empty usernames next to
      // membership IDs still gives kBothKinds.
      if (!usernames.has_value() && !membershipIDs.has_value()) return kNoMembers;
      if (usernames.has_value() && membershipIDs.has_value()) return kBothKinds;
      return nullptr;
    });
    // Chooses by presence, not by byUsername, so an empty list of names is still handled as
    // usernames.
    if (usernames.has_value()) return o.relations(users, kNoMembers, kBadUsernames).send();
    return o.relations(memberships, kNoMembers, kBadMembershipIDs).send();
  }
};

}  // namespace

// The caller owns the result and must keep the client alive while using it.
std::unique_ptr<zve::TeamMembers> newTeamMembers(const Client& c) { return std::make_unique<teamMembers>(c); }

}  // namespace zve
