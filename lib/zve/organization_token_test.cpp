/*
 * Tests the organization token service through the client, against a fake server whose replies are
 * built in the test. The table-driven cases hand rows to the fixture's Run helpers, covering the
 * exact requests sent, the refusals made before sending, error answers and the secrecy of the
 * token. One further test decodes a full answer field by field.
 */
#include <gmock/gmock.h>

#include "lib/zve/organization_token.h"
#include "lib/zve/secret_test_util.h"

namespace {

using OrganizationTokensTest = zve::testutil::SecretServiceTest;

// The smallest usable answer, a type and an ID with no attributes: the rows that share it are
// about the request, not the decoded record.
const fakezve::Reply organizationTokenDoc = fakezve::Document(fakezve::Resource("authentication-tokens", "at-1"));

// Compares path, query and body as exact text, so a kind that slipped into the document or an
// expiry that slipped into the query would fail a row.
TEST_F(OrganizationTokensTest, TheKindGoesOnlyIntoTheQueryAndTheExpiryOnlyIntoTheDocument) {
  zve::OrganizationTokens& tokens = *zc->OrganizationTokens;
  const moment::Time expiry = moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0);
  // A row holds its name, the call, the HTTP method, the path with its query, the body and the
  // reply; the Delete rows stop after the path. The kind a&b=c must arrive as a%26b%3Dc, because a
  // bare & would end the token value and start a second key, b.
  RunRows({
      {"Create: no query, no attributes", [&] { return tokens.Create({}, "org").error(); }, "POST",
       "organizations/org/authentication-token", R"({"data":{"type":""}})", organizationTokenDoc},
      {"CreateWithOptions with a kind and an expiry",
       [&] {
         return tokens.CreateWithOptions({}, "org", {.ExpiredAt = expiry, .TokenType = zve::TokenType("audit-trails")})
             .error();
       },
       "POST", "organizations/org/authentication-token?token=audit-trails",
       R"({"data":{"type":"","attributes":{"expired-at":"2025-01-01T00:00:00Z"}}})", organizationTokenDoc},
      {"CreateWithOptions with only an expiry", [&] { return tokens.CreateWithOptions({}, "org", {.ExpiredAt = expiry}).error(); },
       "POST", "organizations/org/authentication-token",
       R"({"data":{"type":"","attributes":{"expired-at":"2025-01-01T00:00:00Z"}}})", organizationTokenDoc},
      {"CreateWithOptions with a kind that needs escaping",
       [&] { return tokens.CreateWithOptions({}, "org", {.TokenType = zve::TokenType("a&b=c")}).error(); }, "POST",
       "organizations/org/authentication-token?token=a%26b%3Dc", R"({"data":{"type":""}})", organizationTokenDoc},
      {"Delete: no query, no body", [&] { return tokens.Delete({}, "org"); }, "DELETE",
       "organizations/org/authentication-token"},
      {"DeleteWithOptions with a kind: no body",
       [&] { return tokens.DeleteWithOptions({}, "org", {.TokenType = zve::TokenType("audit-trails")}); }, "DELETE",
       "organizations/org/authentication-token?token=audit-trails"},
      {"Read: no query", [&] { return tokens.Read({}, "org").error(); }, "GET", "organizations/org/authentication-token",
       "", organizationTokenDoc},
      {"ReadWithOptions with a kind",
       [&] { return tokens.ReadWithOptions({}, "org", {.TokenType = zve::TokenType("audit-trails")}).error(); }, "GET",
       "organizations/org/authentication-token?token=audit-trails", "", organizationTokenDoc},
  });
}

// Each method gets an organization that cannot stand as one path segment: empty, blank, holding a
// space or a slash, or the parent reference "..". Put into the path as it is, a/b would add a
// segment and address another resource.
TEST_F(OrganizationTokensTest, TheOrganizationIsCheckedFirstAndNothingIsSent) {
  zve::OrganizationTokens& tokens = *zc->OrganizationTokens;
  const std::string bad = "invalid value for organization";
  RunRefusals({
      {"Create", [&] { return tokens.Create({}, "").error(); }, bad},
      {"CreateWithOptions", [&] { return tokens.CreateWithOptions({}, "a b", {.TokenType = zve::TokenType("x")}).error(); },
       bad},
      {"Delete", [&] { return tokens.Delete({}, "a/b"); }, bad},
      {"DeleteWithOptions", [&] { return tokens.DeleteWithOptions({}, "..", {}); }, bad},
      {"Read", [&] { return tokens.Read({}, " ").error(); }, bad},
      {"ReadWithOptions", [&] { return tokens.ReadWithOptions({}, "a/b", {}).error(); }, bad},
  });
}

TEST_F(OrganizationTokensTest, ATokenAnswerNamesItsCreator) {
  // Each attribute has a different value, so two swapped field descriptions would show up in the
  // expectations below.
  json::Value token = fakezve::Resource("authentication-tokens", "at-1",
                                        {{"created-at", "2024-05-01T10:00:00Z"},
                                         {"description", "audit"},
                                         {"last-used-at", "2024-06-01T08:30:00Z"},
                                         {"token", "zvt-org-secret"},
                                         {"expired-at", "2025-01-01T00:00:00Z"}});
  // The creator is a relation, not an attribute: it refers to a resource by type and ID, and the
  // type users selects which member of CreatedBy is filled.
  token = fakezve::Relate(token, "created-by", fakezve::Ref("users", "user-1"));
  answer("GET /api/v2/organizations/org/authentication-token", fakezve::Document(token));
  auto t = zc->OrganizationTokens->Read({}, "org");
  // ASSERT rather than EXPECT here and on the pointers below, because the lines after each one
  // dereference what it checked.
  ASSERT_TRUE(t.ok()) << t.error().Text();
  EXPECT_EQ(t->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(t->Description, "audit");
  EXPECT_EQ(t->LastUsedAt, moment::Time::Date(2024, 6, 1, 8, 30, 0, 0, 0));
  EXPECT_EQ(t->Token, "zvt-org-secret");
  EXPECT_EQ(t->ExpiredAt, moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_NE(t->CreatedBy, nullptr);
  ASSERT_NE(t->CreatedBy->User, nullptr);
  EXPECT_EQ(t->CreatedBy->User->ID, "user-1");
  // The choice holds the user alone; the team pointer stays null.
  EXPECT_EQ(t->CreatedBy->Team, nullptr);
}

// The organization and kind are valid, so the calls pass the local checks and the errors come from
// the answer.
TEST_F(OrganizationTokensTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"CreateWithOptions",
       [&] { return zc->OrganizationTokens->CreateWithOptions({}, "org", {.TokenType = zve::TokenType("x")}).error(); },
       "POST /api/v2/organizations/org/authentication-token"},
      {"DeleteWithOptions",
       [&] { return zc->OrganizationTokens->DeleteWithOptions({}, "org", {.TokenType = zve::TokenType("x")}); },
       "DELETE /api/v2/organizations/org/authentication-token", false},
  });
}

// Covers Create and Read, the calls whose answers carry a token; Delete returns only an error.
TEST_F(OrganizationTokensTest, TheTokenNeverShowsInAnErrorOrALogLine) {
  const std::string token = "zvt-0c5a8e1f7b3d9246ea17";
  // Reduces the record to its secret, keeping any error, so that the helper can work with a plain
  // string result.
  auto tokenOf = [](errors::Result<zve::OrganizationToken> r) -> errors::Result<std::string> {
    if (!r.ok()) return r.error();
    return r->Token;
  };
  RunAnswerSecrets({
      {"Create", [&] { return tokenOf(zc->OrganizationTokens->Create({}, "org")); },
       "POST /api/v2/organizations/org/authentication-token", "authentication-tokens", "token", token},
      {"Read", [&] { return tokenOf(zc->OrganizationTokens->Read({}, "org")); },
       "GET /api/v2/organizations/org/authentication-token", "authentication-tokens", "token", token},
  });
}

}  // namespace
