/*
 * Checks the UserTokens service through the shared table runners: requests sent, identifiers
 * refused, answers decoded and errors passed on. Two tests go further, one into the choice of a
 * token's creator and one into keeping the token itself out of errors and log lines.
 */
#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "lib/zve/user_token.h"

namespace {

using zve::testutil::keep;
using UserTokensTest = zve::testutil::SecretServiceTest;

const fakezve::Reply tokenDoc =
    fakezve::Document(fakezve::Resource("authentication-tokens", "at-1", {{"description", "ci"}}));

TEST_F(UserTokensTest, EveryOperationSendsItsRequest) {
  zve::UserTokens& tokens = *zc->UserTokens;
  // Midnight on 1 January 2025, which the second Create row expects back as
  // "2025-01-01T00:00:00Z".
  const zve::UserTokenCreateOptions both{.Description = "ci", .ExpiredAt = moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0)};
  zve::UserTokenList list;
  // The rows that create with no options expect an empty type, since the options record has no
  // primary field. Delete gives neither a body nor an answer, as it returns only an error.
  RunRows({
      {"Create with nothing set: no type and no attributes", [&] { return tokens.Create({}, "user-1", {}).error(); },
       "POST", "users/user-1/authentication-tokens", R"({"data":{"type":""}})", tokenDoc},
      {"Create with a description and an expiry", [&] { return tokens.Create({}, "user-1", both).error(); }, "POST",
       "users/user-1/authentication-tokens",
       R"({"data":{"type":"","attributes":{"description":"ci","expired-at":"2025-01-01T00:00:00Z"}}})", tokenDoc},
      {"Delete", [&] { return tokens.Delete({}, "at-1"); }, "DELETE", "authentication-tokens/at-1"},
      {"List: no paging keys", [&] { return keep(&list)(tokens.List({}, "user-1")); }, "GET",
       "users/user-1/authentication-tokens", "",
       fakezve::ListDocument({fakezve::Resource("authentication-tokens", "at-1"),
                              fakezve::Resource("authentication-tokens", "at-2")},
                             {.total = 2})},
      {"Read", [&] { return tokens.Read({}, "at-1").error(); }, "GET", "authentication-tokens/at-1", "", tokenDoc},
  });
  // The size is asserted first because Items[1] is read next; list was filled by the List row
  // through keep.
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Items[1]->ID, "at-2");
  ASSERT_NE(list.Pagination, nullptr);
  EXPECT_EQ(list.Pagination->TotalCount, 2);
}

TEST_F(UserTokensTest, ChecksRunInOrderAndSendNothing) {
  zve::UserTokens& tokens = *zc->UserTokens;
  // Each row breaks the identifier in another way: a space, nothing at all, a parent-directory
  // step and a slash. Put into the path as they are, the last three would change which resource it
  // names.
  RunRefusals({
      {"Create", [&] { return tokens.Create({}, "a b", {}).error(); }, "invalid value for user ID"},
      {"List", [&] { return tokens.List({}, "").error(); }, "invalid value for user ID"},
      {"Delete", [&] { return tokens.Delete({}, ".."); }, "invalid value for token ID"},
      {"Read", [&] { return tokens.Read({}, "a/b").error(); }, "invalid value for token ID"},
  });
}

TEST_F(UserTokensTest, TheCreatorIsTheOneMemberOfItsKind) {
  struct Case {
    std::string what;
    json::Value creator;
    std::string organization, team, user;  // the member set, by its ID; empty: absent
  };
  // Each row names the one member that should be set. The last has a type the choice does not
  // know, so its three expectations are empty.
  const std::vector<Case> cases = {
      {"a team", fakezve::Ref("teams", "team-1"), "", "team-1", ""},
      {"a user", fakezve::Ref("users", "user-1"), "", "", "user-1"},
      {"an organization", fakezve::Ref("organizations", "acme"), "acme", "", ""},
      {"a creator of another kind: an empty choice", fakezve::Ref("service-accounts", "sa-1"), "", "", ""},
  };
  for (const Case& c : cases) {
    // The null for last-used-at is deliberate: it has to decode to the zero Time, just as if no
    // time had been given.
    json::Value token = fakezve::Resource("authentication-tokens", "at-1",
                                          {{"created-at", "2024-05-01T10:00:00Z"},
                                           {"description", "ci"},
                                           {"last-used-at", nullptr},
                                           {"token", "zvt-secret"},
                                           {"expired-at", "2025-01-01T00:00:00Z"}});
    answer("GET /api/v2/authentication-tokens/at-1",
           fakezve::Document(fakezve::Relate(token, "created-by", c.creator)));
    auto t = zc->UserTokens->Read({}, "at-1");
    ASSERT_TRUE(t.ok()) << c.what << ": " << t.error().Text();
    EXPECT_EQ(t->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0)) << c.what;
    EXPECT_EQ(t->Description, "ci") << c.what;
    EXPECT_EQ(t->LastUsedAt, moment::Time()) << c.what;
    EXPECT_EQ(t->Token, "zvt-secret") << c.what;
    EXPECT_EQ(t->ExpiredAt, moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0)) << c.what;
    // Holds for the unknown kind too: CreatedBy then points to a choice whose members are all
    // null, so a caller must test the members and not just the pointer.
    ASSERT_NE(t->CreatedBy, nullptr) << c.what;
    const zve::CreatedByChoice& by = *t->CreatedBy;
    // An organization is told by its Name, which receives the resource's ID, "acme"; teams and
    // users keep theirs in ID.
    EXPECT_EQ(by.Organization ? by.Organization->Name : "", c.organization) << c.what;
    EXPECT_EQ(by.Team ? by.Team->ID : "", c.team) << c.what;
    EXPECT_EQ(by.User ? by.User->ID : "", c.user) << c.what;
  }
}

TEST_F(UserTokensTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Create", [&] { return zc->UserTokens->Create({}, "user-1", {.Description = "ci"}).error(); },
                    "POST /api/v2/users/user-1/authentication-tokens"}});
}

TEST_F(UserTokensTest, TheTokenNeverShowsInAnErrorOrALogLine) {
  const std::string token = "zvt-4f1c9a7e2b6d8035c1e9";
  // Reduces a result to the token alone and passes an error through unchanged, so that both
  // operations fit the same row type.
  auto tokenOf = [](errors::Result<zve::UserToken> r) -> errors::Result<std::string> {
    if (!r.ok()) return r.error();
    return r->Token;
  };
  // A row names the route to answer, then the resource type and the attribute that carries the
  // token, and last the token to look for.
  RunAnswerSecrets({
      {"Create", [&] { return tokenOf(zc->UserTokens->Create({}, "user-1", {})); },
       "POST /api/v2/users/user-1/authentication-tokens", "authentication-tokens", "token", token},
      {"Read", [&] { return tokenOf(zc->UserTokens->Read({}, "at-1")); }, "GET /api/v2/authentication-tokens/at-1",
       "authentication-tokens", "token", token},
  });
}

}  // namespace
