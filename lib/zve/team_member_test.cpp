/*
 * Runs the team member service against a fake server and checks both directions: the method, path
 * and body that a change sends, and the users or memberships that come out of a canned answer. The
 * fixture supplies the client zc and the row runners. A test builds a table of rows, each with a
 * label, a call and what is expected of it, and hands it to a runner, which makes the calls. The
 * lambdas capture by reference, so what they refer to must still be alive at that point.
 */
#include <gmock/gmock.h>

#include "lib/zve/organization_membership.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/team.h"
#include "lib/zve/team_member.h"
#include "lib/zve/user.h"

namespace {

using zve::testutil::SentRow;
using TeamMembersTest = zve::testutil::SecretServiceTest;

using MemberNames = std::vector<std::string>;

TEST_F(TeamMembersTest, MembersAreAddedAndRemovedByOneKindInOrder) {
  zve::TeamMembers& members = *zc->TeamMembers;
  // Pairs an HTTP method with the call expected to send it, so that one set of rows serves both
  // Add and Remove.
  struct Change {
    std::string method;
    std::function<errors::Error(const zve::TeamMemberAddOptions&)> call;
  };
  const std::vector<Change> changes = {
      {"POST", [&](const zve::TeamMemberAddOptions& o) { return members.Add({}, "team-1", o); }},
      {"DELETE",
       [&](const zve::TeamMemberAddOptions& o) {
         // Remove has an option type of its own with the same two fields. The optionals themselves
         // are copied, so an absent list stays absent.
         return members.Remove({}, "team-1", {.Usernames = o.Usernames, .OrganizationMembershipIDs = o.OrganizationMembershipIDs});
       }},
  };
  std::vector<SentRow> rows;
  // Three rows a pass, six in all: POST first, then DELETE with the same paths and bodies.
  for (const Change& c : changes) {
    // The capture refers to the element of changes, not to the loop's variable, so it outlasts the
    // pass; changes must live until RunRows is done. User names travel in the id field.
    rows.push_back({c.method + " by user name",
                    [&c] { return c.call({.Usernames = MemberNames{"alice", "bob"}}); }, c.method,
                    "teams/team-1/relationships/users",
                    R"({"data":[{"type":"users","id":"alice"},{"type":"users","id":"bob"}]})"});
    // ou-2 stands before ou-1, so a body sorted by ID would not match.
    rows.push_back({c.method + " by membership ID",
                    [&c] { return c.call({.OrganizationMembershipIDs = MemberNames{"ou-2", "ou-1"}}); }, c.method,
                    "teams/team-1/relationships/organization-memberships",
                    R"({"data":[{"type":"organization-memberships","id":"ou-2"},)"
                    R"({"type":"organization-memberships","id":"ou-1"}]})"});
    // Entries go out as given: neither checked nor de-duplicated.
    rows.push_back({c.method + " with a repeated name", [&c] { return c.call({.Usernames = MemberNames{"a b", "a b"}}); },
                    c.method, "teams/team-1/relationships/users",
                    R"({"data":[{"type":"users","id":"a b"},{"type":"users","id":"a b"}]})"});
  }
  RunRows(rows);
}

TEST_F(TeamMembersTest, TheListsAreTheTeamsIncludedRelation) {
  json::Value team = fakezve::Resource("teams", "team-1", {{"name", "ops"}});
  team = fakezve::Relate(team, "users",
                         json::Value(json::Value::Array{fakezve::Ref("users", "user-1"), fakezve::Ref("users", "user-2")}));
  team = fakezve::Relate(team, "organization-memberships",
                         json::Value(json::Value::Array{fakezve::Ref("organization-memberships", "ou-1")}));
  // One answer carries both relations and all the included resources, so a call has to pick its
  // own relation: ListOrganizationMemberships must return ou-1 alone although two users are in the
  // same document.
  const fakezve::Reply reply =
      fakezve::Document(team, {fakezve::Resource("users", "user-1", {{"username", "alice"}}),
                               fakezve::Resource("users", "user-2", {{"username", "bob"}}),
                               fakezve::Resource("organization-memberships", "ou-1", {{"email", "a@acme.io"}})});
  // Filled through keep while the rows run, so they are read only after RunRows.
  std::vector<std::shared_ptr<zve::User>> users, listed;
  std::vector<std::shared_ptr<zve::OrganizationMembership>> memberships;
  RunRows({
      {"ListUsers", [&] { return zve::testutil::keep(&users)(zc->TeamMembers->ListUsers({}, "team-1")); }, "GET",
       "teams/team-1?include=users", "", reply},
      {"List is ListUsers", [&] { return zve::testutil::keep(&listed)(zc->TeamMembers->List({}, "team-1")); }, "GET",
       "teams/team-1?include=users", "", reply},
      {"ListOrganizationMemberships",
       [&] { return zve::testutil::keep(&memberships)(zc->TeamMembers->ListOrganizationMemberships({}, "team-1")); },
       "GET", "teams/team-1?include=organization-memberships", "", reply},
  });
  for (const auto* list : {&users, &listed}) {
    // Asserted before the indexing: a failed ASSERT leaves the test, so a short list is not read
    // past its end.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->Username, "alice");
    EXPECT_EQ((*list)[1]->Username, "bob");
  }
  ASSERT_EQ(memberships.size(), 1u);
  EXPECT_EQ(memberships[0]->ID, "ou-1");
  EXPECT_EQ(memberships[0]->Email, "a@acme.io");
}

TEST_F(TeamMembersTest, ChecksRunInOrderAndSendNothing) {
  zve::TeamMembers& members = *zc->TeamMembers;
  const std::string required = "usernames or organization membership ids are required";
  const std::string onlyOne = "only one of usernames or organization membership ids can be provided";
  // Rows with two faults show the order: the ID "a/b" with no list at all reports the ID, not the
  // missing lists. Positional braces fill Usernames first, then OrganizationMembershipIDs; a plain
  // {} leaves both absent.
  RunRefusals({
      {"Add: the team ID first", [&] { return members.Add({}, "a/b", {}); }, "invalid value for team ID"},
      {"Add with both absent", [&] { return members.Add({}, "team-1", {}); }, required},
      {"Add with both given", [&] { return members.Add({}, "team-1", {MemberNames{"alice"}, MemberNames{"ou-1"}}); }, onlyOne},
      {"Add with both given empty", [&] { return members.Add({}, "team-1", {MemberNames{}, MemberNames{}}); }, onlyOne},
      {"Add with an empty name list and memberships",
       [&] { return members.Add({}, "team-1", {MemberNames{}, MemberNames{"ou-1"}}); }, onlyOne},
      {"Add with only an empty name list", [&] { return members.Add({}, "team-1", {.Usernames = MemberNames{}}); },
       "invalid value for usernames"},
      {"Add with only an empty membership list",
       [&] { return members.Add({}, "team-1", {.OrganizationMembershipIDs = MemberNames{}}); },
       "invalid value for organization membership ids"},
      {"Remove: the team ID first", [&] { return members.Remove({}, "", {MemberNames{}, MemberNames{}}); },
       "invalid value for team ID"},
      {"Remove with both absent", [&] { return members.Remove({}, "team-1", {}); }, required},
      {"Remove with only an empty name list", [&] { return members.Remove({}, "team-1", {.Usernames = MemberNames{}}); },
       "invalid value for usernames"},
      {"ListUsers", [&] { return members.ListUsers({}, "a b").error(); }, "invalid value for team ID"},
      {"List", [&] { return members.List({}, "").error(); }, "invalid value for team ID"},
      {"ListOrganizationMemberships", [&] { return members.ListOrganizationMemberships({}, "..").error(); },
       "invalid value for team ID"},
  });
}

TEST_F(TeamMembersTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  // The expected keys hold method and path only, so the include=users that ListUsers sends does
  // not appear in its key.
  RunErrorAnswers({
      {"Add", [&] { return zc->TeamMembers->Add({}, "team-1", {.Usernames = MemberNames{"alice"}}); },
       "POST /api/v2/teams/team-1/relationships/users", false},
      {"ListUsers", [&] { return zc->TeamMembers->ListUsers({}, "team-1").error(); }, "GET /api/v2/teams/team-1"},
  });
}

}  // namespace
