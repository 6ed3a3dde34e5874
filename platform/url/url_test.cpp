/*
 * Tests the url code from the outside through tables of texts and expected fields, messages or
 * printed forms. The parse table also prints each result and parses it again, which ties parsing
 * and printing together. Resolution runs its references against one shared base, and the query and
 * escaping tests check both directions. PrintTo supplies readable failures when whole URLs are
 * compared.
 */
#include "platform/url/url.h"

#include <gtest/gtest.h>

namespace url {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of URL.
// The raw path and the two flags are added because two URLs can print alike and still compare
// unequal.
void PrintTo(const URL& u, std::ostream* os) {
  *os << u.String() << " (raw path " << u.RawPath << ", omit host " << u.OmitHost << ", force query " << u.ForceQuery
      << ")";
}
}  // namespace url

namespace {

TEST(Parse, Components) {
  struct Case {
    std::string in;
    // The user column is compared in its escaped text form, with "" standing for no userinfo.
    // raw_path is filled just where the written path carries something Path has lost, as in
    // "/a%2Fb".
    std::string scheme, opaque, user, host, path, raw_path, query, fragment;
    std::string out;  // String(); empty: same as in
  } cases[] = {
      {"https://host.example/a/b?x=1#f", "https", "", "", "host.example", "/a/b", "", "x=1", "f", ""},
      {"HTTPS://Host.example/x.tgz", "https", "", "", "Host.example", "/x.tgz", "", "", "", "https://Host.example/x.tgz"},
      {"ssh://git@host.example/repo.git", "ssh", "", "git", "host.example", "/repo.git", "", "", "", ""},
      {"https://u:p@host.example:8443/", "https", "", "u:p", "host.example:8443", "/", "", "", "", ""},
      {"https://host.example/a%2Fb", "https", "", "", "host.example", "/a/b", "/a%2Fb", "", "", ""},
      {"https://host.example/a b", "https", "", "", "host.example", "/a b", "", "", "", "https://host.example/a%20b"},
      {"https://b%C3%BCcher.example/", "https", "", "", "b\u00fccher.example", "/", "", "", "", ""},
      {"https://[::1]:80/x", "https", "", "", "[::1]:80", "/x", "", "", "", ""},
      {"mailto:someone@host.example", "mailto", "someone@host.example", "", "", "", "", "", "", ""},
      {"file:///etc/x", "file", "", "", "", "/etc/x", "", "", "", ""},
      {"scheme:/rooted", "scheme", "", "", "", "/rooted", "", "", "", ""},
      {"../a/b", "", "", "", "", "../a/b", "", "", "", ""},
      {"//host.example/p", "", "", "", "host.example", "/p", "", "", "", ""},
      {"https://host.example?", "https", "", "", "host.example", "", "", "", "", ""},
      {"https://host.example/x#a%20b", "https", "", "", "host.example", "/x", "", "", "a b", ""},
      {"", "", "", "", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    auto u = url::Parse(c.in);
    ASSERT_TRUE(u.ok()) << c.in << ": " << u.error().Text();
    EXPECT_EQ(u->Scheme, c.scheme) << c.in;
    EXPECT_EQ(u->Opaque, c.opaque) << c.in;
    EXPECT_EQ(u->User ? u->User->String() : "", c.user) << c.in;
    EXPECT_EQ(u->Host, c.host) << c.in;
    EXPECT_EQ(u->Path, c.path) << c.in;
    EXPECT_EQ(u->RawPath, c.raw_path) << c.in;
    EXPECT_EQ(u->RawQuery, c.query) << c.in;
    EXPECT_EQ(u->Fragment, c.fragment) << c.in;
    const std::string out = c.out.empty() ? c.in : c.out;
    EXPECT_EQ(u->String(), out) << c.in;
    // The text form parses back to the same URL.
    auto again = url::Parse(u->String());
    ASSERT_TRUE(again.ok()) << out;
    // Whole values are compared, which also covers fields without a column of their own, such as
    // ForceQuery, OmitHost and RawFragment.
    EXPECT_EQ(*again, *u) << out;
  }
}

// The wanted texts fix which check reports the problem as well as its wording. The NUL row passes
// a length of 11 for ten visible characters and the NUL, which would otherwise end the string.
TEST(Parse, Errors) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {":foo", "parse \":foo\": missing protocol scheme"},
      {"https://host.example/\n", "parse \"https://host.example/\\n\": invalid control character in URL"},
      {std::string("https://h/\0", 11), "parse \"https://h/\\x00\": invalid control character in URL"},
      {"https://host.example/%zz", "parse \"https://host.example/%zz\": invalid URL escape \"%zz\""},
      {"https://host.example/%4", "parse \"https://host.example/%4\": invalid URL escape \"%4\""},
      {"https://ho st/", "parse \"https://ho st/\": invalid character \" \" in host name"},
      {"https://host:port/", "parse \"https://host:port/\": invalid port \":port\" after host"},
      {"https://[::1/", "parse \"https://[::1/\": missing ']' in host"},
      {"https://a b@host/", "parse \"https://a b@host/\": invalid userinfo"},
      // A relative reference whose first segment holds a colon.
      {"1c:d/x", "parse \"1c:d/x\": first path segment in URL cannot contain colon"},
      {"https://h/#%zz", "parse \"https://h/#%zz\": invalid URL escape \"%zz\""},
  };
  for (const auto& c : cases) {
    auto u = url::Parse(c.in);
    ASSERT_FALSE(u.ok()) << c.in;
    EXPECT_EQ(u.error().Text(), c.want);
    // The typed error must be reachable as well as its text, so that callers can get at Op, URL
    // and Err.
    EXPECT_NE(errors::As<url::Error>(u.error()), nullptr);
  }
}

TEST(String, RelativeReferenceWithColonGetsDotSlash) {
  url::URL u;
  // Path is set by hand here. Printed bare, "a:b" would parse as scheme "a" with the opaque part
  // "b".
  u.Path = "a:b";
  EXPECT_EQ(u.String(), "./a:b");
  url::URL v;
  // A path without its leading slash gets one once a host stands before it.
  v.Path = "x";
  v.Host = "host.example";
  EXPECT_EQ(v.String(), "//host.example/x");
}

TEST(String, PathSuffixGoesBeforeQuery) {
  auto u = *url::Parse("https://host.example/a%2Fb.git?ref=main#frag");
  // The space in the suffix stays unescaped, while the path in front keeps its "%2F" from RawPath.
  EXPECT_EQ(u.StringWithPathSuffix("//sub dir"), "https://host.example/a%2Fb.git//sub dir?ref=main#frag");
  auto o = *url::Parse("https:opaque?x=1");
  EXPECT_EQ(o.StringWithPathSuffix("//s"), "https:opaque//s?x=1");
  // With an empty host and path the suffix still needs the empty authority
  // in front, or it would read as one.
  auto e = *url::Parse("ssh://");
  EXPECT_EQ(e.String(), "ssh:");
  EXPECT_EQ(e.StringWithPathSuffix("//h:x"), "ssh:////h:x");
}

TEST(Redacted, HidesThePassword) {
  EXPECT_EQ(url::Parse("https://u:secret@h/x")->Redacted(), "https://u:xxxxx@h/x");
  EXPECT_EQ(url::Parse("https://u@h/x")->Redacted(), "https://u@h/x");
}

TEST(HostnamePort, Split) {
  auto u = *url::Parse("https://[::1]:8443/");
  EXPECT_EQ(u.Hostname(), "::1");
  EXPECT_EQ(u.Port(), "8443");
  auto v = *url::Parse("https://host.example/");
  EXPECT_EQ(v.Hostname(), "host.example");
  EXPECT_EQ(v.Port(), "");
}

// The examples of RFC 3986, section 5.4.
TEST(ResolveReference, RFCExamples) {
  // The path of the base is "/b/c/d;p", so a relative path replaces "d;p" and starts in "/b/c/".
  // "../../../../g" asks for more levels than there are and stops at the root, giving "/g". The
  // dots in "g?y/./x" stay, since dot segments are removed from the path alone.
  const auto base = *url::Parse("http://a/b/c/d;p?q");
  struct Case {
    std::string ref, want;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& c : cases) {
    auto ref = url::Parse(c.ref);
    ASSERT_TRUE(ref.ok()) << c.ref;
    EXPECT_EQ(base.ResolveReference(*ref).String(), c.want) << c.ref;
  }
}

TEST(Query, ParseAndEncode) {
  auto q = url::ParseQuery("b=2&a=1&a=x+y&c=%2F&&d");
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->Get("a"), "1");
  EXPECT_EQ(q->Map().at("a").size(), 2u);
  EXPECT_EQ(q->Map().at("a")[1], "x y");
  EXPECT_EQ(q->Get("c"), "/");
  EXPECT_TRUE(q->Has("d"));
  // Names come out sorted while the values of "a" keep their order of arrival. "d" gains an "="
  // because its empty value is written like any other.
  EXPECT_EQ(q->Encode(), "a=1&a=x+y&b=2&c=%2F&d=");
  EXPECT_EQ(url::ParseQuery("a=1;b=2").error().Text(), "invalid semicolon separator in query");
  EXPECT_EQ(url::ParseQuery("a=%zz").error().Text(), "invalid URL escape \"%zz\"");
  // Query() drops what it cannot read.
  auto u = *url::Parse("https://h/?a=%zz&b=1");
  EXPECT_FALSE(u.Query().Has("a"));
  EXPECT_EQ(u.Query().Get("b"), "1");
}

TEST(Escape, Modes) {
  // The accented letter is two UTF-8 bytes, C3 A9, and each gets its own escape.
  EXPECT_EQ(url::QueryEscape("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(url::PathEscape("a b/c"), "a%20b%2Fc");
  // A whole path keeps "/" as a separator, unlike the segment above; "?" is escaped since it would
  // begin the query.
  EXPECT_EQ(url::Escape("/a b?c", url::Encoding::Path), "/a%20b%3Fc");
  EXPECT_EQ(*url::QueryUnescape("a+b%20c"), "a b c");
  // The plus sign stands for a space in a query component alone, so a path keeps it.
  EXPECT_EQ(*url::PathUnescape("a+b%2F"), "a+b/");
}

}  // namespace
