/*
 * Runs the membership service against a fake server and compares what it sends, refuses and
 * decodes with fixed expectations. The first test pairs each call with the method, path, query and
 * body it must produce; the second gives bad input and expects a message instead of a request. The
 * last two look at the answers, one a full record with included resources and one the error
 * replies. The fixture supplies both the client zc and the fake service.
 */
#include <gmock/gmock.h>

#include "lib/zve/organization_membership.h"
#include "lib/zve/secret_test_util.h"

namespace {

using OrganizationMembershipsTest = zve::testutil::SecretServiceTest;

// A minimal successful answer, shared by the rows whose decoded value is not looked at.
const fakezve::Reply membershipDoc =
    fakezve::Document(fakezve::Resource("organization-memberships", "ou-1", {{"status", "invited"}}));

// Each row holds a label, the call, the HTTP method, the path with its query, and where needed the
// expected body and the reply to give. Paths are relative to the API root, so "/api/v2/" is not
// part of them.
TEST_F(OrganizationMembershipsTest, EveryOperationSendsItsRequest) {
  zve::OrganizationMemberships& memberships = *zc->OrganizationMemberships;
  zve::OrganizationMembershipListOptions filtered;
  filtered.Emails = {"a@x.io", "Bob <b@x.io>"};
  filtered.Status = "invited";
  zve::OrganizationMembershipListOptions searched;
  searched.PageNumber = 2;
  searched.Include = {"user", "teams"};
  searched.Query = "ana";
  // Type is left unset here, yet the expected body has "organization-memberships", which the
  // record description supplies.
  zve::OrganizationMembershipCreateOptions withTeam{.Email = "ana@acme.io"};
  // Just the ID is set, since a related team is written as a type and an id without attributes.
  withTeam.Teams = {std::make_shared<zve::Team>(zve::Team{.ID = "team-1"})};
  const std::string route = "organizations/org/organization-memberships";
  RunRows({
      {"Create with an empty address: sent", [&] { return memberships.Create({}, "org", {.Email = ""}).error(); },
       "POST", route, R"({"data":{"type":"organization-memberships","attributes":{"email":""}}})", membershipDoc},
      {"Create with a malformed address: sent for the service to judge",
       [&] { return memberships.Create({}, "org", {.Email = "nobody"}).error(); }, "POST", route,
       R"({"data":{"type":"organization-memberships","attributes":{"email":"nobody"}}})", membershipDoc},
      {"Create with a team", [&] { return memberships.Create({}, "org", withTeam).error(); }, "POST", route,
       R"({"data":{"type":"organization-memberships","attributes":{"email":"ana@acme.io"},)"
       R"("relationships":{"teams":{"data":[{"type":"teams","id":"team-1"}]}}}})",
       membershipDoc},
      {"Delete", [&] { return memberships.Delete({}, "ou-1"); }, "DELETE", "organization-memberships/ou-1"},
      {"List without options: no query", [&] { return memberships.List({}, "org", nullptr).error(); }, "GET", route,
       "", fakezve::ListDocument({}, {})},
      {"List with two addresses in one key, as given and in order",
       [&] { return memberships.List({}, "org", &filtered).error(); }, "GET",
       route + "?filter%5Bemail%5D=a%40x.io%2CBob+%3Cb%40x.io%3E&filter%5Bstatus%5D=invited", "",
       fakezve::ListDocument({}, {})},
      {"List with includes, a search and a page", [&] { return memberships.List({}, "org", &searched).error(); },
       "GET", route + "?include=user%2Cteams&page%5Bnumber%5D=2&q=ana", "", fakezve::ListDocument({}, {})},
      {"Read: no include", [&] { return memberships.Read({}, "ou-1").error(); }, "GET",
       "organization-memberships/ou-1", "", membershipDoc},
      {"ReadWithOptions with an include", [&] { return memberships.ReadWithOptions({}, "ou-1", {{"user"}}).error(); },
       "GET", "organization-memberships/ou-1?include=user", "", membershipDoc},
  });
}

// Several rows break two rules at once, so the expected message also fixes the order of the
// checks. Create with an empty organization and no address, for example, must complain about the
// organization.
TEST_F(OrganizationMembershipsTest, ChecksRunInOrderAndSendNothing) {
  zve::OrganizationMemberships& memberships = *zc->OrganizationMemberships;
  const std::string badMembership = "invalid value for membership";
  // Builds list options that differ in their addresses alone, so a refusal can be traced to
  // Emails.
  auto emails = [](std::vector<std::string> list) {
    zve::OrganizationMembershipListOptions o;
    o.Emails = std::move(list);
    return o;
  };
  // The good first entry shows that the check goes on past it and does not stop at the first
  // address.
  const auto goodThenBad = emails({"a@x.io", "nobody"});
  const auto twoInOne = emails({"a@x.io, b@x.io"});
  const auto empty = emails({""});
  RunRefusals({
      {"List: the organization before the addresses", [&] { return memberships.List({}, "a b", &goodThenBad).error(); },
       "invalid value for organization"},
      {"List with a good address, then one without an at sign",
       [&] { return memberships.List({}, "org", &goodThenBad).error(); }, "email is invalid"},
      {"List with two addresses in one entry", [&] { return memberships.List({}, "org", &twoInOne).error(); },
       "email is invalid"},
      {"List with an empty entry", [&] { return memberships.List({}, "org", &empty).error(); }, "email is invalid"},
      {"Create: the organization first", [&] { return memberships.Create({}, "", {}).error(); },
       "invalid value for organization"},
      {"Create without an address", [&] { return memberships.Create({}, "org", {}).error(); }, "email is required"},
      {"Delete", [&] { return memberships.Delete({}, ""); }, badMembership},
      {"Read", [&] { return memberships.Read({}, "a/b").error(); }, badMembership},
      {"ReadWithOptions", [&] { return memberships.ReadWithOptions({}, "..", {{"user"}}).error(); }, badMembership},
  });
}

// Follows relations from the answer into the decoded record, both for resources that are included
// in full and for ones that are merely named.
TEST_F(OrganizationMembershipsTest, AMembershipAnswerHoldsItsIncludedUserAndTeams) {
  json::Value m = fakezve::Resource("organization-memberships", "ou-1", {{"status", "active"}, {"email", "ana@acme.io"}});
  m = fakezve::Relate(m, "organization", fakezve::Ref("organizations", "acme"));
  m = fakezve::Relate(m, "user", fakezve::Ref("users", "user-1"));
  m = fakezve::Relate(m, "teams",
                      json::Value(json::Value::Array{fakezve::Ref("teams", "team-1"), fakezve::Ref("teams", "team-2")}));
  // The user and team-2 are included, but team-1 and the organization are not. The missing ones
  // must still be decoded from their identifiers instead of being dropped.
  answer("GET /api/v2/organization-memberships/ou-1",
         fakezve::Document(m, {fakezve::Resource("users", "user-1", {{"username", "ana"}, {"email", "ana@acme.io"}}),
                               fakezve::Resource("teams", "team-2")}));
  auto got = zc->OrganizationMemberships->ReadWithOptions({}, "ou-1", {{"user", "teams"}});
  // ASSERT stops the test here on failure, which keeps the lines below from reading a result that
  // holds no value.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Status, zve::OrganizationMembershipStatus("active"));
  EXPECT_EQ(got->Email, "ana@acme.io");
  ASSERT_NE(got->Organization, nullptr);
  // An organization's identifier is decoded into Name, so the bare reference "acme" is enough to
  // fill it.
  EXPECT_EQ(got->Organization->Name, "acme");
  ASSERT_NE(got->User, nullptr);
  EXPECT_EQ(got->User->Username, "ana");
  EXPECT_EQ(got->User->Email, "ana@acme.io");
  ASSERT_EQ(got->Teams.size(), 2u);
  // Order follows the relation, not the included list: team-1 comes first although team-2 alone
  // was included.
  EXPECT_EQ(got->Teams[0]->ID, "team-1");
  EXPECT_EQ(got->Teams[1]->ID, "team-2");
}

TEST_F(OrganizationMembershipsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Create", [&] { return zc->OrganizationMemberships->Create({}, "org", {.Email = "a@x.io"}).error(); },
                    "POST /api/v2/organizations/org/organization-memberships"}});
}

}  // namespace
