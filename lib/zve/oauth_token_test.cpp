/*
 * Runs the OAuth token service against canned answers and compares what it sends and what it gives
 * back. The tables pair a call with its expected request or refusal, while the decoding test sets
 * up its own answer and inspects the record. The calls go through the client zc from the shared
 * fixture.
 */
#include <gmock/gmock.h>

#include "lib/zve/oauth_client.h"
#include "lib/zve/oauth_token.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using OAuthTokensTest = zve::testutil::SecretServiceTest;

// The smallest answer that Read and Update can decode; the rows using it look only at the request
// and the error.
const fakezve::Reply oauthTokenDoc = fakezve::Document(fakezve::Resource("oauth-tokens", "ot-1", {{"uid", "u-1"}}));

TEST_F(OAuthTokensTest, EveryOperationSendsItsRequest) {
  zve::OAuthTokens& tokens = *zc->OAuthTokens;
  zve::OAuthTokenListOptions paged;
  paged.PageNumber = 2;
  paged.PageSize = 20;
  zve::OAuthTokenList list;
  // A row gives its name, the call, the method, the path, then the body and the answer where they
  // matter. In the paging row %5B and %5D are the escaped brackets of page[number] and page[size].
  RunRows({
      {"Delete", [&] { return tokens.Delete({}, "ot-1"); }, "DELETE", "oauth-tokens/ot-1"},
      {"List without options", [&] { return keep(&list)(tokens.List({}, "org", nullptr)); }, "GET",
       "organizations/org/oauth-tokens", "",
       fakezve::ListDocument({fakezve::Resource("oauth-tokens", "ot-1"), fakezve::Resource("oauth-tokens", "ot-2")},
                             {.total = 2})},
      {"List with paging", [&] { return tokens.List({}, "org", &paged).error(); }, "GET",
       "organizations/org/oauth-tokens?page%5Bnumber%5D=2&page%5Bsize%5D=20", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return tokens.Read({}, "ot-1").error(); }, "GET", "oauth-tokens/ot-1", "", oauthTokenDoc},
      {"Update with a key", [&] { return tokens.Update({}, "ot-1", {.PrivateSSHKey = "KEY"}).error(); }, "PATCH",
       "oauth-tokens/ot-1", R"({"data":{"type":"oauth-tokens","attributes":{"ssh-key":"KEY"}}})", oauthTokenDoc},
      {"Update with nothing set", [&] { return tokens.Update({}, "ot-1", {}).error(); }, "PATCH", "oauth-tokens/ot-1",
       R"({"data":{"type":"oauth-tokens"}})", oauthTokenDoc},
  });
  // keep stored the unpaged row's result in list. The size is asserted first because Items[1] must
  // exist before it is read.
  ASSERT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Items[1]->ID, "ot-2");
}

// Each bad identifier would alter the path if it were pasted in: a slash adds a segment, an empty
// one removes it, and .. steps up.
TEST_F(OAuthTokensTest, ChecksRunFirstAndSendNothing) {
  zve::OAuthTokens& tokens = *zc->OAuthTokens;
  const std::string badID = "invalid value for OAuth token ID";
  RunRefusals({
      {"Delete", [&] { return tokens.Delete({}, "a/b"); }, badID},
      {"Read", [&] { return tokens.Read({}, "").error(); }, badID},
      {"Update", [&] { return tokens.Update({}, "a b", {.PrivateSSHKey = "KEY"}).error(); }, badID},
      {"List", [&] { return tokens.List({}, "..", nullptr).error(); }, "invalid value for organization"},
  });
}

TEST_F(OAuthTokensTest, ATokenAnswerNamesItsClient) {
  json::Value t = fakezve::Resource("oauth-tokens", "ot-1",
                                    {{"uid", "u-1"},
                                     {"created-at", "2024-05-01T10:00:00Z"},
                                     {"has-ssh-key", true},
                                     {"service-provider-user", "alice"}});
  // The relation is a bare reference, type and ID, yet it must still produce an OAuthClient object
  // with that ID.
  t = fakezve::Relate(t, "oauth-client", fakezve::Ref("oauth-clients", "oc-1"));
  answer("GET /api/v2/oauth-tokens/ot-1", fakezve::Document(t));
  auto got = zc->OAuthTokens->Read({}, "ot-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->UID, "u-1");
  EXPECT_EQ(got->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_TRUE(got->HasSSHKey);
  EXPECT_EQ(got->ServiceProviderUser, "alice");
  ASSERT_NE(got->OAuthClient, nullptr);
  EXPECT_EQ(got->OAuthClient->ID, "oc-1");
}

TEST_F(OAuthTokensTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Read", [&] { return zc->OAuthTokens->Read({}, "ot-1").error(); }, "GET /api/v2/oauth-tokens/ot-1"}});
}

TEST_F(OAuthTokensTest, TheSSHKeyNeverShowsInAnErrorOrALogLine) {
  // A long, distinctive value, so that finding it in some text cannot be a coincidence.
  const std::string key = "zvs-ssh-private-key-2b7f0d";
  RunSecrets({{"Update", [&] { return zc->OAuthTokens->Update({}, "ot-1", {.PrivateSSHKey = key}).error(); },
               "PATCH /api/v2/oauth-tokens/ot-1", key}});
}

}  // namespace
