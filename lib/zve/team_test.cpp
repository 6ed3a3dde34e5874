/*
 * Checks the Teams service three ways: the request each call sends, the refusals given before
 * anything is sent, and how an answer turns into a Team. Most tests are tables whose rows hold a
 * label, a lambda making one call, and what is expected of it. The lambdas reduce their calls to
 * an error, so operations with different result types fit one table. The fixture supplies the
 * client zc and the Run helpers; the access flag test sets its own answer and reads the Team field
 * by field.
 */
#include <gmock/gmock.h>

#include "lib/zve/organization_membership.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/team.h"
#include "lib/zve/user.h"

namespace {

using TeamsTest = zve::testutil::SecretServiceTest;

// A small but valid team for the rows that only compare the request. Those calls still have to
// parse their answer, and a parse failure would show as an error of the row.
const fakezve::Reply teamAnswerDoc = fakezve::Document(fakezve::Resource("teams", "team-1", {{"name", "ops"}}));

// After the label and the call, a row gives the HTTP method, the path with its query, the body and
// the reply. Delete parses no answer, so its row stops after the path.
TEST_F(TeamsTest, EveryOperationSendsItsRequest) {
  zve::Teams& teams = *zc->Teams;
  zve::TeamListOptions named;
  // The names travel as one comma-joined value, so {"a", "b"} becomes filter[names]=a,b, with
  // brackets and comma percent-encoded as %5B, %5D and %2C.
  named.Names = {"a", "b"};
  named.Include = {"users"};
  zve::TeamListOptions paged;
  paged.PageNumber = 2;
  paged.PageSize = 5;
  // The blank shows the query's form encoding: "op s" must arrive as q=op+s.
  paged.Query = "op s";
  // AllowMemberTokenManagement is given as false, which differs from not given: the expected body
  // contains "allow-member-token-management":false, while options not named here have no key at
  // all.
  zve::TeamCreateOptions create{.Name = "ops", .SSOTeamID = "sso-1", .Visibility = "secret",
                                .AllowMemberTokenManagement = false};
  create.OrganizationAccess = zve::OrganizationAccessOptions{.ManagePolicies = false};
  zve::TeamUpdateOptions update{.Name = "ops-2"};
  // One true and one false flag: the body must carry both and none of the other access keys, so an
  // update touches just the flags that were given.
  update.OrganizationAccess = zve::OrganizationAccessOptions{.ReadWorkspaces = true, .ManageAgentPools = false};
  // The lambdas capture the option objects above by reference, so these must stay alive and
  // unchanged until RunRows returns.
  RunRows({
      {"List by names with an include", [&] { return teams.List({}, "org", &named).error(); }, "GET",
       "organizations/org/teams?filter%5Bnames%5D=a%2Cb&include=users", "", fakezve::ListDocument({}, {})},
      {"List without options: no query", [&] { return teams.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/teams", "", fakezve::ListDocument({}, {})},
      {"List with paging and a search", [&] { return teams.List({}, "org", &paged).error(); }, "GET",
       "organizations/org/teams?page%5Bnumber%5D=2&page%5Bsize%5D=5&q=op+s", "", fakezve::ListDocument({}, {})},
      {"Create: a given false flag is sent, absent flags are not", [&] { return teams.Create({}, "org", create).error(); },
       "POST", "organizations/org/teams",
       R"({"data":{"type":"teams","attributes":{"name":"ops","sso-team-id":"sso-1","visibility":"secret",)"
       R"("allow-member-token-management":false,"organization-access":{"manage-policies":false}}}})",
       teamAnswerDoc},
      {"Create with a blank in the name", [&] { return teams.Create({}, "org", {.Name = "a b"}).error(); }, "POST",
       "organizations/org/teams", R"({"data":{"type":"teams","attributes":{"name":"a b"}}})", teamAnswerDoc},
      {"Delete", [&] { return teams.Delete({}, "team-1"); }, "DELETE", "teams/team-1"},
      {"Read", [&] { return teams.Read({}, "team-1").error(); }, "GET", "teams/team-1", "", teamAnswerDoc},
      {"Update with nothing set", [&] { return teams.Update({}, "team-1", {}).error(); }, "PATCH", "teams/team-1",
       R"({"data":{"type":"teams"}})", teamAnswerDoc},
      {"Update with a name and two flags", [&] { return teams.Update({}, "team-1", update).error(); }, "PATCH",
       "teams/team-1",
       R"({"data":{"type":"teams","attributes":{"name":"ops-2",)"
       R"("organization-access":{"read-workspaces":true,"manage-agent-pools":false}}}})",
       teamAnswerDoc},
  });
}

// Some rows break two rules at once to pin which check answers. List with "a/b" also carries an
// empty name, and Create with "" also lacks a name, yet both must report the organization. Update
// pairs a bad ID with an empty name and must report the ID.
TEST_F(TeamsTest, ChecksRunInOrderAndSendNothing) {
  zve::Teams& teams = *zc->Teams;
  zve::TeamListOptions oneEmpty;
  // The empty name stands second, so a check that looked only at the first name would let this
  // list through.
  oneEmpty.Names = {"a", ""};
  RunRefusals({
      {"List with one empty name", [&] { return teams.List({}, "org", &oneEmpty).error(); },
       "team name can not be empty"},
      {"List: the organization first", [&] { return teams.List({}, "a/b", &oneEmpty).error(); },
       "invalid value for organization"},
      {"Create: the organization first", [&] { return teams.Create({}, "", {}).error(); },
       "invalid value for organization"},
      {"Create without a name", [&] { return teams.Create({}, "org", {}).error(); }, "name is required"},
      {"Create with an empty name", [&] { return teams.Create({}, "org", {.Name = ""}).error(); },
       "name is required"},
      {"Delete", [&] { return teams.Delete({}, "a b"); }, "invalid value for team ID"},
      {"Read", [&] { return teams.Read({}, "..").error(); }, "invalid value for team ID"},
      {"Update", [&] { return teams.Update({}, "a/b", {.Name = ""}).error(); }, "invalid value for team ID"},
  });
}

// Reads the same team once for each access key, with a different flag off each time. All flags
// true would not reveal two swapped fields; one moving false does.
TEST_F(TeamsTest, ATeamAnswerHoldsItsAccessFlagsAndIncludedMembers) {
  // Every flag true but one, so that each key is seen to land in its own field.
  const std::vector<std::string> keys = {
      "manage-policies",  "manage-policy-overrides", "delegate-policy-overrides", "manage-workspaces",
      "manage-vcs-settings", "manage-providers",     "manage-modules",            "manage-run-tasks",
      "manage-projects",  "read-workspaces",         "read-projects",             "manage-membership",
      "manage-teams",     "manage-organization-access", "access-secret-teams",    "manage-agent-pools"};
  // With off = 3 the answer says manage-workspaces is false and the other fifteen are true, so
  // only a.ManageWorkspaces may read false.
  for (size_t off = 0; off < keys.size(); off++) {
    json::Value::Object access;
    for (size_t i = 0; i < keys.size(); i++) access.emplace_back(keys[i], i != off);
    // The team is rebuilt in each round because access is moved into it and differs from the round
    // before.
    json::Value team = fakezve::Resource("teams", "team-1",
                                         {{"name", "ops"},
                                          {"is-unified", true},
                                          {"visibility", "organization"},
                                          {"users-count", 2},
                                          {"sso-team-id", "sso-1"},
                                          {"allow-member-token-management", true},
                                          {"organization-access", json::Value(std::move(access))},
                                          {"permissions", json::Value::Object{{"can-destroy", true},
                                                                              {"can-update-membership", false}}}});
    // Two users are related, but the document below includes only user-1. That gives one member
    // with attributes and one known by reference alone.
    team = fakezve::Relate(team, "users",
                           json::Value(json::Value::Array{fakezve::Ref("users", "user-1"), fakezve::Ref("users", "user-2")}));
    team = fakezve::Relate(team, "organization-memberships",
                           json::Value(json::Value::Array{fakezve::Ref("organization-memberships", "ou-1")}));
    // The answer has to be set before the Read of the same round, since each round's document has
    // another flag off.
    answer("GET /api/v2/teams/team-1",
           fakezve::Document(team, {fakezve::Resource("users", "user-1", {{"username", "alice"}}),
                                    fakezve::Resource("organization-memberships", "ou-1", {{"email", "a@acme.io"}})}));
    auto got = zc->Teams->Read({}, "team-1");
    // ASSERT leaves the test here on failure, so the lines below never dereference a result that
    // holds an error.
    ASSERT_TRUE(got.ok()) << got.error().Text();
    ASSERT_NE(got->OrganizationAccess, nullptr);
    const zve::OrganizationAccess& a = *got->OrganizationAccess;
    // The order must match keys exactly, as the comparison pairs them by index. A new access flag
    // needs its key and its field at the same position in both lists.
    const std::vector<bool> flags = {a.ManagePolicies,       a.ManagePolicyOverrides, a.DelegatePolicyOverrides,
                                     a.ManageWorkspaces,     a.ManageVCSSettings,     a.ManageProviders,
                                     a.ManageModules,        a.ManageRunTasks,        a.ManageProjects,
                                     a.ReadWorkspaces,       a.ReadProjects,          a.ManageMembership,
                                     a.ManageTeams,          a.ManageOrganizationAccess, a.AccessSecretTeams,
                                     a.ManageAgentPools};
    // The message names both the key that was read wrongly and the key that was off, which
    // together show which fields were mixed up.
    for (size_t i = 0; i < flags.size(); i++) EXPECT_EQ(flags[i], i != off) << keys[i] << " with " << keys[off] << " off";
    // What follows is the same in every round, so checking it in the first is enough.
    if (off > 0) continue;
    EXPECT_EQ(got->Name, "ops");
    EXPECT_TRUE(got->IsUnified);
    EXPECT_EQ(got->Visibility, "organization");
    EXPECT_EQ(got->UserCount, 2);
    EXPECT_EQ(got->SSOTeamID, "sso-1");
    EXPECT_TRUE(got->AllowMemberTokenManagement);
    ASSERT_NE(got->Permissions, nullptr);
    EXPECT_TRUE(got->Permissions->CanDestroy);
    EXPECT_FALSE(got->Permissions->CanUpdateMembership);
    // The size is asserted before the elements are indexed; a shorter vector would otherwise be
    // read past its end.
    ASSERT_EQ(got->Users.size(), 2u);
    EXPECT_EQ(got->Users[0]->Username, "alice");
    // A related user that the document does not include still yields an object: its ID comes from
    // the reference and its Username stays empty.
    EXPECT_EQ(got->Users[1]->ID, "user-2");
    EXPECT_EQ(got->Users[1]->Username, "");
    ASSERT_EQ(got->OrganizationMemberships.size(), 1u);
    EXPECT_EQ(got->OrganizationMemberships[0]->Email, "a@acme.io");
  }
}

// The endpoint is written as method and full path, with the /api/v2 prefix that the RunRows paths
// leave out.
TEST_F(TeamsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Create", [&] { return zc->Teams->Create({}, "org", {.Name = "ops"}).error(); },
                    "POST /api/v2/organizations/org/teams"}});
}

}  // namespace
