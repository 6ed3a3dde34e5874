/*
 * Checks the bearer token credentials and the static credentials source without sending anything
 * over a network. The token tests build a request in memory, let PrepareRequest change it and look
 * at the headers afterwards. The source tests go through the CredentialsSource interface, where a
 * host without credentials is a success holding a null pointer and a refused write is an error
 * with a fixed text.
 */
#include "lib/svchost/auth/auth.h"

#include <gtest/gtest.h>

namespace auth {
namespace {

// Dereferences twice, once for the result and once for the pointer in it, so each test gets its
// own copy to change.
http::Request requestTo(const std::string& u) {
  auto r = http::NewRequestWithContext({}, "GET", u);
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return **r;
}

svchost::Hostname host(std::string_view name) { return svchost::Hostname::Constant(name); }

TEST(HostCredentialsToken, PrepareRequestSetsExactlyOneBearerValue) {
  http::Request fresh = requestTo("https://example.com/x");
  HostCredentialsToken("abc").PrepareRequest(fresh);
  ASSERT_EQ(fresh.Header.map().size(), 1u);
  EXPECT_EQ(fresh.Header.Values("Authorization"), (std::vector<std::string>{"Bearer abc"}));

  // Two earlier values are needed here: they show that PrepareRequest replaces the whole list and
  // not just one entry, while other headers such as "Accept" stay.
  http::Request used = requestTo("https://example.com/x");
  used.Header.Add("Authorization", "Basic old");
  used.Header.Add("Authorization", "Bearer older");
  used.Header.Set("Accept", "application/json");
  HostCredentialsToken("new").PrepareRequest(used);
  EXPECT_EQ(used.Header.Values("Authorization"), (std::vector<std::string>{"Bearer new"}));
  EXPECT_EQ(used.Header.Get("Accept"), "application/json");

  // An empty token still produces the header, with the space after "Bearer" kept.
  http::Request empty = requestTo("https://example.com/x");
  HostCredentialsToken("").PrepareRequest(empty);
  EXPECT_EQ(empty.Header.Get("Authorization"), "Bearer ");
}

TEST(HostCredentialsToken, NothingIsAddedToAPlainHTTPRequest) {
  http::Request plain = requestTo("http://example.com/x");
  HostCredentialsToken("secret").PrepareRequest(plain);
  EXPECT_FALSE(plain.Header.Has("Authorization"));
}

TEST(HostCredentialsToken, TokenAndStoredForm) {
  HostCredentialsToken tok("t\u0065\u0301");  // "e" and a combining acute accent
  // Token gives back the two code points unchanged; ToStore below composes them into the single
  // U+00E9.
  EXPECT_EQ(tok.Token(), "t\u0065\u0301");
  dynval::Value stored = tok.ToStore();
  ASSERT_TRUE(stored.type().IsObject());
  EXPECT_EQ(stored.type().AttributeTypes().size(), 1u);
  EXPECT_EQ(stored.GetAttr("token").AsString(), "t\u00e9") << "stored in normalisation form C";
}

TEST(StaticCredentialsSource, AnswersOnlyTextTokens) {
  auto src = StaticCredentialsSource({
      {host("example.com"), {{"token", "abc"}}},
      {host("number.example.com"), {{"token", 42}}},
      {host("list.example.com"), {{"token", json::Value::Array{"abc"}}}},
      {host("other.example.com"), {{"password", "abc"}}},
  });
  auto got = src->ForHost(host("example.com"));
  ASSERT_TRUE(got.ok());
  ASSERT_NE(*got, nullptr);
  EXPECT_EQ((*got)->Token(), "abc");
  // ForHost promises just the base type, so the cast is what shows that a token was made.
  EXPECT_NE(dynamic_cast<const HostCredentialsToken*>(got->get()), nullptr);

  // The first three hosts are in the map but lack a text under "token", even the list that holds
  // one; the fourth isn't in the map.
  for (const char* name : {"number.example.com", "list.example.com", "other.example.com", "missing.example.com"}) {
    auto none = src->ForHost(host(name));
    ASSERT_TRUE(none.ok()) << name;
    EXPECT_EQ(*none, nullptr) << name;
  }
  auto empty = StaticCredentialsSource();
  auto none = empty->ForHost(host("example.com"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, nullptr);
}

TEST(StaticCredentialsSource, IsReadOnly) {
  auto src = StaticCredentialsSource({{host("example.com"), {{"token", "abc"}}}});
  EXPECT_EQ(src->StoreForHost(host("example.com"), HostCredentialsToken("new")).Text(),
            "can't store new credentials in a static credentials source");
  EXPECT_EQ(src->ForgetForHost(host("example.com")).Text(),
            "can't discard credentials from a static credentials source");
  // Asked again after both refusals, to show that neither changed the stored token.
  auto still = src->ForHost(host("example.com"));
  ASSERT_TRUE(still.ok());
  ASSERT_NE(*still, nullptr);
  EXPECT_EQ((*still)->Token(), "abc");
}

}  // namespace
}  // namespace auth
