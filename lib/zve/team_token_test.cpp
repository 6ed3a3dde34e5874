/*
 * Checks the TeamTokens service: which of the two token paths a call takes, what it sends, what it
 * refuses, and how a token answer is read. Requests, refusals and error answers are tested as
 * tables of lambdas run by the fixture's helpers. One test reads a full token with its relations,
 * and the last one follows the secret itself, which must reach the caller but no error text or log
 * line.
 */
#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "lib/zve/team_token.h"

namespace {

using zve::testutil::keep;
using TeamTokensTest = zve::testutil::SecretServiceTest;

// Has an ID and no attributes, which is enough for the rows that compare only the request.
const fakezve::Reply teamTokenDoc = fakezve::Document(fakezve::Resource("authentication-tokens", "at-1"));

// The four create rows pin the choice of path: a description, even an empty one, leads to
// authentication-tokens, while an expiry alone or no options leads to authentication-token. Their
// bodies carry "type":"" because the create options have no primary field to name a type.
TEST_F(TeamTokensTest, EveryOperationSendsItsRequest) {
  zve::TeamTokens& tokens = *zc->TeamTokens;
  // A whole second in UTC, so the body must show it as 2025-01-01T00:00:00Z without a fraction.
  const moment::Time expiry = moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0);
  zve::TeamTokenListOptions sorted;
  sorted.Query = "ci";
  sorted.Sort = "-created-at";
  // Filled through keep by the row that lists without options, so the parsed items can be checked
  // once the table has run.
  zve::TeamTokenList list;
  RunRows({
      {"CreateWithOptions with an empty description: the plural path",
       [&] { return tokens.CreateWithOptions({}, "team-1", {.Description = ""}).error(); }, "POST",
       "teams/team-1/authentication-tokens", R"({"data":{"type":"","attributes":{"description":""}}})", teamTokenDoc},
      {"CreateWithOptions with a description and an expiry",
       [&] { return tokens.CreateWithOptions({}, "team-1", {.ExpiredAt = expiry, .Description = "ci"}).error(); },
       "POST", "teams/team-1/authentication-tokens",
       R"({"data":{"type":"","attributes":{"description":"ci","expired-at":"2025-01-01T00:00:00Z"}}})", teamTokenDoc},
      {"CreateWithOptions with only an expiry: the singular path",
       [&] { return tokens.CreateWithOptions({}, "team-1", {.ExpiredAt = expiry}).error(); }, "POST",
       "teams/team-1/authentication-token", R"({"data":{"type":"","attributes":{"expired-at":"2025-01-01T00:00:00Z"}}})",
       teamTokenDoc},
      {"Create: the singular path, no attributes", [&] { return tokens.Create({}, "team-1").error(); }, "POST",
       "teams/team-1/authentication-token", R"({"data":{"type":""}})", teamTokenDoc},
      {"Delete", [&] { return tokens.Delete({}, "team-1"); }, "DELETE", "teams/team-1/authentication-token"},
      {"DeleteByID", [&] { return tokens.DeleteByID({}, "at-1"); }, "DELETE", "authentication-tokens/at-1"},
      {"List without options", [&] { return keep(&list)(tokens.List({}, "org", nullptr)); }, "GET",
       "organizations/org/team-tokens", "",
       fakezve::ListDocument({fakezve::Resource("authentication-tokens", "at-1"),
                              fakezve::Resource("authentication-tokens", "at-2")},
                             {.total = 2})},
      {"List with a search and a sort", [&] { return tokens.List({}, "org", &sorted).error(); }, "GET",
       "organizations/org/team-tokens?q=ci&sort=-created-at", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return tokens.Read({}, "team-1").error(); }, "GET", "teams/team-1/authentication-token", "",
       teamTokenDoc},
      {"ReadByID", [&] { return tokens.ReadByID({}, "at-1").error(); }, "GET", "authentication-tokens/at-1", "",
       teamTokenDoc},
  });
  // Must come after RunRows, which makes the call that fills list. The size is asserted first
  // because the next line indexes the second item.
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Items[1]->ID, "at-2");
}

// The bad identifiers are an empty one, one with a blank, one with a slash and "..". The last two
// matter most in a path: a slash would add a segment and ".." would step up one, so the request
// would name another resource.
TEST_F(TeamTokensTest, ChecksRunInOrderAndSendNothing) {
  zve::TeamTokens& tokens = *zc->TeamTokens;
  RunRefusals({
      {"Create", [&] { return tokens.Create({}, "a b").error(); }, "invalid value for team ID"},
      {"CreateWithOptions", [&] { return tokens.CreateWithOptions({}, "", {.Description = "ci"}).error(); },
       "invalid value for team ID"},
      {"Delete", [&] { return tokens.Delete({}, "a/b"); }, "invalid value for team ID"},
      {"Read", [&] { return tokens.Read({}, "..").error(); }, "invalid value for team ID"},
      {"DeleteByID", [&] { return tokens.DeleteByID({}, "a/b"); }, "invalid value for token ID"},
      {"ReadByID", [&] { return tokens.ReadByID({}, "..").error(); }, "invalid value for token ID"},
      {"List", [&] { return tokens.List({}, "a b", nullptr).error(); }, "invalid value for organization"},
  });
}

// Both relations point at the same team, which the document includes once; each must still be
// resolved to a Team with its name.
TEST_F(TeamTokensTest, ATokenCreatedByATeamNamesItsTeam) {
  // The null description must be read as an absent optional, not as an empty string.
  json::Value token = fakezve::Resource("authentication-tokens", "at-1",
                                        {{"created-at", "2024-05-01T10:00:00Z"},
                                         {"description", nullptr},
                                         {"last-used-at", "2024-06-01T08:30:00Z"},
                                         {"token", "zvt-team-secret"},
                                         {"expired-at", "2025-01-01T00:00:00Z"}});
  // Relate returns the extended resource, so its result has to be assigned back or the relation
  // would be lost.
  token = fakezve::Relate(token, "created-by", fakezve::Ref("teams", "team-1"));
  token = fakezve::Relate(token, "team", fakezve::Ref("teams", "team-1"));
  answer("GET /api/v2/teams/team-1/authentication-token",
         fakezve::Document(token, {fakezve::Resource("teams", "team-1", {{"name", "ops"}})}));
  auto t = zc->TeamTokens->Read({}, "team-1");
  ASSERT_TRUE(t.ok()) << t.error().Text();
  EXPECT_EQ(t->ID, "at-1");
  EXPECT_EQ(t->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_FALSE(t->Description.has_value());
  EXPECT_EQ(t->LastUsedAt, moment::Time::Date(2024, 6, 1, 8, 30, 0, 0, 0));
  EXPECT_EQ(t->Token, "zvt-team-secret");
  EXPECT_EQ(t->ExpiredAt, moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0));
  // The choice object exists whenever there is a creator; the type of the reference decides which
  // pointer in it is set. For "teams" that is Team, and User and Organization stay null.
  ASSERT_NE(t->CreatedBy, nullptr);
  EXPECT_EQ(t->CreatedBy->User, nullptr);
  EXPECT_EQ(t->CreatedBy->Organization, nullptr);
  ASSERT_NE(t->CreatedBy->Team, nullptr);
  // The reference carries only type and ID, so the name "ops" proves that the included team was
  // joined in.
  EXPECT_EQ(t->CreatedBy->Team->Name, "ops");
  ASSERT_NE(t->Team, nullptr);
  EXPECT_EQ(t->Team->ID, "team-1");
  EXPECT_EQ(t->Team->Name, "ops");
}

// Covers one call that parses a token and one that returns a bare error.
TEST_F(TeamTokensTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Create", [&] { return zc->TeamTokens->Create({}, "team-1").error(); },
       "POST /api/v2/teams/team-1/authentication-token"},
      {"DeleteByID", [&] { return zc->TeamTokens->DeleteByID({}, "at-1"); }, "DELETE /api/v2/authentication-tokens/at-1",
       false},
  });
}

TEST_F(TeamTokensTest, TheTokenNeverShowsInAnErrorOrALogLine) {
  const std::string token = "zvt-7d2e9b4c1a6f8e3052bd";
  // Reduces a token result to the secret alone, giving the rows one common result type. The error
  // is passed on unchanged, so its text can still be searched for the secret, and r is
  // dereferenced only once it is known to be ok.
  auto tokenOf = [](errors::Result<zve::TeamToken> r) -> errors::Result<std::string> {
    if (!r.ok()) return r.error();
    return r->Token;
  };
  // After the call and its endpoint, a row names the resource type, the attribute and the secret
  // value. Create and CreateWithOptions need separate rows because the description sends the
  // second to the plural path.
  RunAnswerSecrets({
      {"Create", [&] { return tokenOf(zc->TeamTokens->Create({}, "team-1")); },
       "POST /api/v2/teams/team-1/authentication-token", "authentication-tokens", "token", token},
      {"CreateWithOptions", [&] { return tokenOf(zc->TeamTokens->CreateWithOptions({}, "team-1", {.Description = "ci"})); },
       "POST /api/v2/teams/team-1/authentication-tokens", "authentication-tokens", "token", token},
      {"ReadByID", [&] { return tokenOf(zc->TeamTokens->ReadByID({}, "at-1")); },
       "GET /api/v2/authentication-tokens/at-1", "authentication-tokens", "token", token},
  });
}

}  // namespace
