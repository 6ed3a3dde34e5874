/*
 * Runs the component registry client against a scripted HTTPS registry on localhost and checks
 * what it returns, what it asked for and what it logged. The fixture starts the registry first and
 * derives the host, the package address and the client from it. A test then publishes versions or
 * scripts the replies of a path, calls ComponentVersions or ComponentLocation, and reads back the
 * recorded requests and the captured log. Scripted replies are served in order and the last one
 * repeats, so a single 500 answers a whole series of retries. Recorded requests pile up, so table
 * tests that count them clear the record before each case.
 */
#include "internal/sourcebundle/components/components.h"

#include <gtest/gtest.h>

#include "platform/http/transport.h"
#include "platform/stdlog/capture.h"
#include "tests/httpserver/registry.h"

namespace components {
namespace {

using httpserver::ComponentRegistry;
using httpserver::Reply;

// The check is an EXPECT because ASSERT cannot be used in a function that returns a value. On a
// name without a normal form the test is marked failed and an empty Hostname goes back, so the
// error result is never dereferenced.
svchost::Hostname hostname(const std::string& s) {
  auto h = svchost::ForComparison(s);
  EXPECT_TRUE(h.ok()) << s;
  return h.ok() ? *h : svchost::Hostname();
}

Reply status(int code, std::string body = "") {
  Reply r;
  r.status = code;
  r.body = std::move(body);
  return r;
}

// The answer travels in the header, so the default is a 204 with no body. Assigning headers
// replaces the whole list, leaving this header alone in the reply.
Reply located(std::string value, int code = 204) {
  Reply r = status(code);
  r.headers = {{"X-Zorvath-Get", std::move(value)}};
  return r;
}

// numbered(3) gives 1.0.0, 1.0.1 and 1.0.2, so the entry at index i is expected to be "1.0."
// followed by i, which is how the paging test checks order.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("1.0." + std::to_string(i));
  return out;
}

// The program's credentials store knows one host and refuses every other.
class oneHostSource : public auth::CredentialsSource {
 public:
  oneHostSource(svchost::Hostname host, std::string token) : host_(std::move(host)), token_(std::move(token)) {}
  errors::Result<auth::HostCredentialsPtr> ForHost(const svchost::Hostname& host) override {
    // This wording reappears inside the log line that
    // WithoutCredentialsEveryRequestLogsAndGoesOutBare matches in full, so the two have to change
    // together.
    if (host != host_) return text::Errorf("credential not found for host %s", host.String());
    return auth::HostCredentialsPtr(std::make_shared<auth::HostCredentialsToken>(token_));
  }
  // Forgetting and storing report success and change nothing, so the host and token given to the
  // constructor hold for the object's whole life.
  errors::Error ForgetForHost(const svchost::Hostname&) override { return nullptr; }
  errors::Error StoreForHost(const svchost::Hostname&, const auth::HostCredentialsWritable&) override {
    return nullptr;
  }

 private:
  svchost::Hostname host_;
  std::string token_;
};

// A registry on localhost whose certificate the client trusts, a client
// with the token "tok" for the registry's host and no waits between
// attempts.
class ComponentsTest : public ::testing::Test {
 protected:
  // The order matters: the host, with its port, is known only once the registry runs, and both the
  // package address and the credentials are built from that host. A failed start ends the setup
  // here, and gtest then skips the test body.
  void SetUp() override {
    auto r = ComponentRegistry::Start();
    ASSERT_TRUE(r.ok()) << r.error().Text();
    reg = std::move(*r);
    host = hostname(reg->Host());
    pkg = zvaddr::ComponentPackage{host, "acme", "net"};
    client = newClient(std::make_shared<oneHostSource>(host, "tok"));
  }

  // Reads the CA file of the running registry, so it can be called only after reg is set. Tests
  // call it again to get a client with other credentials.
  std::shared_ptr<componentClient> newClient(std::shared_ptr<auth::CredentialsSource> creds) {
    auto transport = std::make_shared<http::Transport>();
    transport->RootCAFile = reg->server().CAFile();
    auto d = std::make_shared<disco::Disco>(std::move(creds));
    // Discovery and the registry calls reach the same TLS server, so both need the transport that
    // knows its CA file; with only one of them set, the other's requests would fail on the
    // certificate.
    d->Transport = transport;
    auto c = NewComponentClient(d);
    c->httpClient->HTTPClient = std::make_shared<http::Client>();
    c->httpClient->HTTPClient->Transport = transport;
    // The defaults wait from one to three seconds between attempts, which would slow each case
    // that runs out of retries.
    c->httpClient->RetryWaitMin = retryhttp::Duration(0);
    c->httpClient->RetryWaitMax = retryhttp::Duration(0);
    return c;
  }

  // Holds only requests to the version list's path, so the discovery request made beforehand does
  // not disturb the counts.
  std::vector<httpserver::Request> versionRequests() const {
    return reg->server().RequestsTo(ComponentRegistry::VersionsPath("acme", "net"));
  }
  std::string downloadPath(const std::string& v = "1.0.0") const {
    return ComponentRegistry::DownloadPath("acme", "net", v);
  }

  // Declared ahead of the registry and the client, so it is constructed before them and destroyed
  // after them.
  stdlog::Capture log;
  std::unique_ptr<ComponentRegistry> reg;
  svchost::Hostname host;
  zvaddr::ComponentPackage pkg;
  std::shared_ptr<componentClient> client;
  context::Context ctx = context::Context::Background();
};

// Uses a client straight from NewComponentClient, since newClient overwrites the waits checked
// here. Three retries mean four attempts in total, the number in the "giving up after 4
// attempt(s)" texts further down. A null discovery client is accepted at this point and is
// reported only when a lookup is made.
TEST_F(ComponentsTest, NewClientRetriesThreeTimesWithoutALogger) {
  auto c = NewComponentClient(nullptr);
  EXPECT_EQ(c->httpClient->RetryMax, 3);
  EXPECT_EQ(c->httpClient->RetryWaitMin, std::chrono::seconds(1));
  EXPECT_EQ(c->httpClient->RetryWaitMax, std::chrono::seconds(3));
  EXPECT_EQ(c->httpClient->Logger, nullptr);
  EXPECT_TRUE(bool(c->httpClient->RequestLogHook));
}

// With 120 versions and 50 to a page, the client needs three requests, for 50, 50 and 20 versions,
// and must join the pages in order.
TEST_F(ComponentsTest, DefaultOptionsReadEveryPageOfFifty) {
  reg->Publish("acme", "net", numbered(120));
  auto got = client->ComponentVersions(ctx, pkg, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  ASSERT_EQ(got->size(), 120u);
  for (size_t i = 0; i < got->size(); ++i) EXPECT_EQ((*got)[i]->Version, "1.0." + std::to_string(i));
  EXPECT_EQ((*got)[0]->ID, 100);
  EXPECT_EQ((*got)[0]->Namespace, "acme");
  EXPECT_EQ((*got)[0]->Name, "net");

  auto asked = versionRequests();
  ASSERT_EQ(asked.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The brackets of page[number] and page[size] are expected percent-encoded, and the page size
    // is repeated on each request.
    EXPECT_EQ(asked[size_t(i)].query, "page%5Bnumber%5D=" + std::to_string(i + 1) + "&page%5Bsize%5D=50");
    EXPECT_EQ(asked[size_t(i)].method, "GET");
    EXPECT_EQ(asked[size_t(i)].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(asked[size_t(i)].body, "");
  }
  // The third page holds the 20 versions left after two pages of 50, and its next page of 0 is
  // what ends the loop.
  EXPECT_NE(log.str().find("[TRACE] ComponentVersions Request CurrentPage: 3, NextPage: 0, PageCount: 20\n"),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("[DEBUG] Successfully Discovered RegistryComponentVersions (120)\n"), std::string::npos);
}

// A page number below 1 becomes 1 and a page size below 10 becomes 10. So {0, 5} reads 25 versions
// as 10, 10 and 5 in three requests, while {2, 20} skips the first 20 and gets the remaining 5 in
// one.
TEST_F(ComponentsTest, OptionsAreRaisedToTheirFloorsAndAdvanced) {
  reg->Publish("acme", "net", numbered(25));
  struct Case {
    ComponentVersionListOptions opts;
    std::string firstQuery;
    size_t requests, versions;
  };
  const Case cases[] = {
      {{0, 5}, "page%5Bnumber%5D=1&page%5Bsize%5D=10", 3, 25},
      {{-3, 0}, "page%5Bnumber%5D=1&page%5Bsize%5D=10", 3, 25},
      {{2, 20}, "page%5Bnumber%5D=2&page%5Bsize%5D=20", 1, 5},
  };
  for (const auto& c : cases) {
    reg->server().ClearRequests();
    // The call writes to the options it is given, so each case passes a copy of its constant
    // entry.
    ComponentVersionListOptions opts = c.opts;
    auto got = client->ComponentVersions(ctx, pkg, &opts);
    ASSERT_TRUE(got.ok()) << got.error().Text();
    EXPECT_EQ(got->size(), c.versions) << c.firstQuery;
    auto asked = versionRequests();
    ASSERT_EQ(asked.size(), c.requests) << c.firstQuery;
    EXPECT_EQ(asked[0].query, c.firstQuery);
    // The page number follows the registry's next page and so ends at 0 after the last one; the
    // raised page size stays in the caller's struct too.
    EXPECT_EQ(opts.PageNumber, 0);
    EXPECT_GE(opts.PageSize, 10);
  }
}

// An error on a later page must fail the whole call rather than return the versions read so far.
// The attempts column shows what is retried: 500, 503 and 429 are, while 403, 404 and unusable
// bodies are not.
TEST_F(ComponentsTest, VersionListFailuresDropEveryPage) {
  const std::string path = ComponentRegistry::VersionsPath("acme", "net");
  // Sixty versions at 50 to a page make this first page name a second one, so a client that
  // accepts it has to send another request.
  const std::string page1 = httpserver::ComponentVersionsPage("acme", "net", numbered(60), 1, 50);
  Reply reset = httpserver::JSON(page1);
  // The reply promises 100 bytes more than it sends and then closes the connection, so the headers
  // arrive intact and the failure comes while the body is read.
  reset.content_length = int64_t(page1.size() + 100);
  reset.close = true;
  struct Case {
    std::string name;
    std::vector<Reply> replies;
    std::string want;  // the whole text, or its start when it ends in "..."
    size_t attempts;
  };
  // In the mixed case the three attempts are the 503, its successful retry with page 1, and the
  // 404 for page 2.
  const Case cases[] = {
      {"not found", {status(404)}, "component not found: 404 Not Found", 1},
      {"forbidden", {status(403)}, "error looking up component versions: 403 Forbidden", 1},
      {"server error", {status(500)}, "GET https://" + reg->Host() + path + "?page%5Bnumber%5D=1&page%5Bsize%5D=50 giving up after 4 attempt(s)", 4},
      {"rate limited", {status(429)}, "GET https://" + reg->Host() + path + "?page%5Bnumber%5D=1&page%5Bsize%5D=50 giving up after 4 attempt(s)", 4},
      {"retried into success, then a failing second page", {status(503), httpserver::JSON(page1), status(404)},
       "component not found: 404 Not Found", 3},
      {"truncated JSON", {httpserver::JSON(page1.substr(0, page1.size() / 2))}, "...", 1},
      {"reset mid-body", {reset}, "error reading registry response: ...", 1},
      {"wrong resource type",
       {httpserver::JSON(R"({"data":[{"type":"stacks","id":"1","attributes":{}}],"meta":{"pagination":{}}})")}, "...",
       1},
      {"pagination of the wrong kind", {httpserver::JSON(R"({"data":[],"meta":{"pagination":{"next-page":"2"}}})")},
       "json: cannot unmarshal ...", 1},
  };
  for (const auto& c : cases) {
    reg->server().Script(path, c.replies);
    reg->server().ClearRequests();
    auto got = client->ComponentVersions(ctx, pkg, nullptr);
    ASSERT_FALSE(got.ok()) << c.name;
    const std::string text = got.error().Text();
    // The three dots are cut off and the rest is compared as a prefix. A bare "..." leaves an
    // empty prefix, so for those cases the only demand is that the error has some text.
    if (c.want.ends_with("...")) {
      EXPECT_EQ(text.substr(0, c.want.size() - 3), c.want.substr(0, c.want.size() - 3)) << c.name << ": " << text;
      EXPECT_FALSE(text.empty());
    } else {
      EXPECT_EQ(text, c.want) << c.name;
    }
    EXPECT_EQ(versionRequests().size(), c.attempts) << c.name;
  }
}

// The path redirects to itself until the HTTP client gives up. If that error were retried like a
// 500, four attempts would make 40 requests instead of 10.
TEST_F(ComponentsTest, ARedirectLoopIsNotRetried) {
  const std::string path = ComponentRegistry::VersionsPath("acme", "net");
  reg->server().Script(path, {httpserver::Redirect(302, path)});
  auto got = client->ComponentVersions(ctx, pkg, nullptr);
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().Text().find("stopped after 10 redirects"), std::string::npos) << got.error().Text();
  EXPECT_EQ(versionRequests().size(), 10u);  // one attempt: the first request and its nine redirects
}

// A registry that names page 1 as the page after page 1 would keep a trusting client asking
// forever. The client is expected to keep the ten versions it has, log a warning and succeed.
TEST_F(ComponentsTest, APageThatDoesNotMoveOnEndsTheList) {
  const std::string path = ComponentRegistry::VersionsPath("acme", "net");
  std::string page = httpserver::ComponentVersionsPage("acme", "net", numbered(10), 1, 10);
  // Ten versions on a page of ten leave no next page, so the generated text contains this null.
  // Should the generator's spelling change, find returns npos and replace throws
  // std::out_of_range.
  const std::string stuck = R"("next-page":null)";
  page.replace(page.find(stuck), stuck.size(), R"("next-page":1)");
  reg->server().Script(path, {httpserver::JSON(page)});
  auto got = client->ComponentVersions(ctx, pkg, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->size(), 10u);
  EXPECT_EQ(versionRequests().size(), 1u);
  EXPECT_NE(log.str().find("[WARN] Component registry named page 1 after page 1 of " + reg->Host() + "/acme/net"),
            std::string::npos)
      << log.str();
}

// Key names match without regard to case, and a null or absent number reads as 0, the value that
// means no further page. A number of the wrong type, cut-off JSON and an empty body are errors.
TEST(ParsePaginationMeta, NamesInAnyCaseNullAndAbsentAsZero) {
  struct Case {
    std::string body;
    int next, total;
    bool ok;
  };
  const Case cases[] = {
      {R"({"meta":{"pagination":{"next-page":3,"total-count":70}}})", 3, 70, true},
      {R"({"Meta":{"Pagination":{"next-page":2}}})", 2, 0, true},
      {R"({"META":{"pAgInAtIoN":{"next-page":null,"total-count":5}}})", 0, 5, true},
      {R"({"data":[]})", 0, 0, true},
      {R"({"meta":{}})", 0, 0, true},
      {R"({"meta":{"pagination":{"next-page":"x"}}})", 0, 0, false},
      {R"({"meta":)", 0, 0, false},
      {"", 0, 0, false},
  };
  for (const auto& c : cases) {
    auto p = parsePaginationMeta(c.body);
    EXPECT_EQ(p.ok(), c.ok) << c.body;
    // A failed parse holds no value to read, so the numbers in the failing rows are never
    // compared.
    if (!p.ok()) continue;
    EXPECT_EQ(p->NextPage, c.next) << c.body;
    EXPECT_EQ(p->TotalCount, c.total) << c.body;
  }
}

// Relative answers resolve by URL rules against the download URL, which ends in
// acme/net/1.0.0/download. "./net.tar.gz" replaces the last segment, "../net.tar.gz" also drops
// 1.0.0, and a leading slash keeps only the scheme and host. A 404 is reported by its status,
// whereas a 500 uses up the retries first and is reported as a failed request.
TEST_F(ComponentsTest, LocationAnswers) {
  const std::string base = "https://" + reg->Host() + ComponentRegistry::kBasePath;
  struct Case {
    std::string name;
    std::vector<Reply> replies;
    std::string want;  // a source's text, or "error: " and the error's text
  };
  const Case cases[] = {
      {"absolute", {located("git::https://example.com/net.git?ref=v1.0.0")},
       "git::https://example.com/net.git?ref=v1.0.0"},
      {"200 also answers", {located("https://example.com/net.tar.gz", 200)}, "https://example.com/net.tar.gz"},
      {"next to the download URL", {located("./net.tar.gz")}, base + "acme/net/1.0.0/net.tar.gz"},
      {"from the root", {located("/files/net.tar.gz")}, "https://" + reg->Host() + "/files/net.tar.gz"},
      {"a level up", {located("../net.tar.gz")}, base + "acme/net/net.tar.gz"},
      {"no header", {status(204)}, "error: failed to get download URL for " + reg->Host() + "/acme/net 1.0.0"},
      {"not a source", {located("ftp://example.com/net")},
       "error: invalid source address \"ftp://example.com/net\" for " + reg->Host() + "/acme/net: ..."},
      {"not found", {status(404)},
       "error: registry " + reg->Host() + " returned unexpected status code: 404 Not Found"},
      {"server error", {status(500)},
       "error: registry " + reg->Host() + " returned error: GET " + base +
           "acme/net/1.0.0/download giving up after 4 attempt(s)"},
  };
  for (const auto& c : cases) {
    reg->server().Script(downloadPath(), c.replies);
    auto got = client->ComponentLocation(ctx, pkg, "1.0.0");
    if (!c.want.starts_with("error: ")) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().Text();
      EXPECT_EQ(got->String(), c.want) << c.name;
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.name;
    // Seven is the length of "error: ", the marker that tells an expected error from an expected
    // source.
    std::string want = c.want.substr(7);
    if (want.ends_with("...")) {
      want.resize(want.size() - 3);
      EXPECT_EQ(got.error().Text().substr(0, want.size()), want) << c.name << ": " << got.error().Text();
    } else {
      EXPECT_EQ(got.error().Text(), want) << c.name;
    }
  }
}

// The base for "./net.tar.gz" is the URL that finally answered, under /mirror, and not the one
// first asked for under the registry's base path.
TEST_F(ComponentsTest, ARelativeLocationResolvesAgainstTheRedirectTarget) {
  reg->server().Script(downloadPath(), {httpserver::Redirect(302, "/mirror/acme/net/1.0.0/download")});
  reg->server().Script("/mirror/acme/net/1.0.0/download", {located("./net.tar.gz")});
  auto got = client->ComponentLocation(ctx, pkg, "1.0.0");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->String(), "https://" + reg->Host() + "/mirror/acme/net/1.0.0/net.tar.gz");
}

// The location is in the header, so a body of 20000 bytes, over the 16384 limit, leads to a debug
// line and the lookup still succeeds.
TEST_F(ComponentsTest, ALongLocationAnswerIsOnlyLogged) {
  Reply r = located("https://example.com/net.tar.gz", 200);
  r.content_length = 20000;
  r.body = std::string(20000, 'x');
  reg->server().Script(downloadPath(), {r});
  auto got = client->ComponentLocation(ctx, pkg, "1.0.0");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_NE(log.str().find("[DEBUG] Registry response content length exceeded 16384 with: 20000\n"),
            std::string::npos)
      << log.str();
}

// The space in the version becomes %20 and the plus sign stays as it is, both in the request
// target and in the logged URL. The log counts attempts from 0.
TEST_F(ComponentsTest, SegmentsAreEscapedAndRequestsLogged) {
  zvaddr::ComponentPackage odd{host, "acme", "net"};
  reg->server().Script(ComponentRegistry::kBasePath + std::string("acme/net/1.0.0+a%20b/download"),
                       {located("https://example.com/net.tar.gz")});
  auto got = client->ComponentLocation(ctx, odd, "1.0.0+a b");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  auto asked = reg->server().Requests();
  ASSERT_FALSE(asked.empty());
  // The last request is the one to check, because discovery may have sent its own before it.
  EXPECT_EQ(asked.back().target, ComponentRegistry::kBasePath + std::string("acme/net/1.0.0+a%20b/download"));
  EXPECT_NE(log.str().find("[DEBUG] Executing Component Registry HTTP request attempt=0 method=GET url=https://" +
                           reg->Host() + ComponentRegistry::kBasePath + "acme/net/1.0.0+a%20b/download\n"),
            std::string::npos)
      << log.str();
}

// The cut is made at the first "/v1/object/", even if a second follows, and the marker is added
// even when nothing came after it. The closing slash is part of the match, so "/v1/objects/" is
// left alone.
TEST(RedactLorvaneObject, CutsEverythingAfterTheObjectSegment) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"https://store.example.com/v1/object/abc123?sig=secret", "https://store.example.com/v1/object/__REDACTED__"},
      {"https://a.example.com/x/v1/object/", "https://a.example.com/x/v1/object/__REDACTED__"},
      {"https://a.example.com/v1/object/a/v1/object/b", "https://a.example.com/v1/object/__REDACTED__"},
      {"https://a.example.com/v1/objects/abc", "https://a.example.com/v1/objects/abc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(redactLorvaneObject(c.in), c.want) << c.in;
}

TEST_F(ComponentsTest, TheTokenGoesOnlyToItsOwnHost) {
  // Same server, another host name: the token stays behind on the redirect.
  const std::string other = "https://127.0.0.1:" + std::to_string(reg->server().Port());
  reg->server().Script(downloadPath(), {httpserver::Redirect(302, other + "/elsewhere")});
  reg->server().Script("/elsewhere", {located("https://example.com/net.tar.gz")});
  auto got = client->ComponentLocation(ctx, pkg, "1.0.0");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  auto first = reg->server().RequestsTo(downloadPath());
  auto second = reg->server().RequestsTo("/elsewhere");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].Header("Authorization"), "Bearer tok");
  EXPECT_FALSE(second[0].HasHeader("Authorization"));
  EXPECT_EQ(log.str().find("[ERROR]"), std::string::npos) << log.str();
}

// A missing credential is logged but does not stop the request. Fifteen versions fit on one page,
// so two calls send two requests and must log two lines: the failed lookup is reported again on
// the second call.
TEST_F(ComponentsTest, WithoutCredentialsEveryRequestLogsAndGoesOutBare) {
  client = newClient(std::make_shared<oneHostSource>(hostname("example.com"), "tok"));
  reg->Publish("acme", "net", numbered(15));
  auto got = client->ComponentVersions(ctx, pkg, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  auto got2 = client->ComponentVersions(ctx, pkg, nullptr);
  ASSERT_TRUE(got2.ok()) << got2.error().Text();
  for (const auto& r : versionRequests()) EXPECT_FALSE(r.HasHeader("Authorization"));
  const std::string line = "[ERROR] Problem finding credentials for hostname \"" + reg->Host() +
                           "\" with error: credential not found for host " + reg->Host() + "\n";
  size_t n = 0;
  // Each search starts one character after the previous match, which counts the occurrences of the
  // line.
  for (size_t at = log.str().find(line); at != std::string::npos; at = log.str().find(line, at + 1)) ++n;
  EXPECT_EQ(n, 2u) << log.str();
}

TEST_F(ComponentsTest, DiscoveryFailuresAndNoDiscoveryClient) {
  auto none = NewComponentClient(nullptr);
  auto v = none->ComponentVersions(ctx, pkg, nullptr);
  ASSERT_FALSE(v.ok());
  EXPECT_TRUE(errors::Is(v.error(), ErrNoServiceDiscovery));
  auto l = none->ComponentLocation(ctx, pkg, "1.0.0");
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.error().Text(), "component registry unavailable: service discovery was not set up");
  // Without a discovery client both calls must fail before anything is sent, so the registry has
  // seen no request yet.
  EXPECT_TRUE(reg->server().Requests().empty());

  // Here the discovery document is found and parsed but offers only modules.v1, so the failure is
  // a missing service and not a failed request.
  reg->server().Script("/.well-known/zorvath.json", {httpserver::JSON(R"({"modules.v1":"/m/"})")});
  v = client->ComponentVersions(ctx, pkg, nullptr);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().Text(), "service discovery failed for " + reg->Host() + ": host " + reg->Host() +
                                  " does not provide a components service");
}

}  // namespace
}  // namespace components
