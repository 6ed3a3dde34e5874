#include "lib/svchost/disco/disco.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/http/transport.h"
#include "platform/stdlog/capture.h"
#include "tests/httpserver/httpserver.h"
#include "tests/testutil/env.h"

namespace disco {
namespace {

using httpserver::Reply;
using namespace std::chrono_literals;

constexpr const char* kDocPath = "/.well-known/zorvath.json";

svchost::Hostname hostname(const std::string& s) {
  auto h = svchost::ForComparison(s);
  EXPECT_TRUE(h.ok()) << s << ": " << h.error().Text();
  return h.ok() ? *h : svchost::Hostname();
}

Reply withHeader(Reply r, std::string k, std::string v) {
  r.headers.emplace_back(std::move(k), std::move(v));
  return r;
}

Reply status(int code) {
  Reply r;
  r.status = code;
  return r;
}

// A source that fails every lookup, as the program's own does for a host it
// has no token for.
class failingSource : public auth::CredentialsSource {
 public:
  errors::Result<auth::HostCredentialsPtr> ForHost(const svchost::Hostname& host) override {
    return text::Errorf("credential not found for host %s", host.String());
  }
  errors::Error ForgetForHost(const svchost::Hostname&) override { return nullptr; }
  errors::Error StoreForHost(const svchost::Hostname&, const auth::HostCredentialsWritable&) override {
    return nullptr;
  }
};

// A TLS server whose certificate the discovery client trusts; the client
// has the default user agent over a transport of its own.
class DiscoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = httpserver::Server::Start({.tls = true});
    ASSERT_TRUE(s.ok()) << s.error().Text();
    server = std::move(*s);
    transport = std::make_shared<http::Transport>();
    transport->RootCAFile = server->CAFile();
    host = hostname("localhost:" + std::to_string(server->Port()));
    base = "https://localhost:" + std::to_string(server->Port());
  }

  std::unique_ptr<Disco> newDisco(std::shared_ptr<auth::CredentialsSource> creds = nullptr) {
    auto d = std::make_unique<Disco>(std::move(creds));
    d->Transport = std::make_shared<userAgentRoundTripper>(transport, std::string(kDefaultUserAgent));
    return d;
  }

  std::string logged() const { return log->str(); }

  std::unique_ptr<httpserver::Server> server;
  std::shared_ptr<http::Transport> transport;
  svchost::Hostname host;
  std::string base;
  std::unique_ptr<stdlog::Capture> log = std::make_unique<stdlog::Capture>();
};

TEST_F(DiscoTest, RelativeServiceURLsResolveAgainstTheFinalURL) {
  const std::string final = "https://127.0.0.1:" + std::to_string(server->Port()) + "/sub/dir/doc.json";
  server->Script(kDocPath, {httpserver::Redirect(302, final)});
  server->Script("/sub/dir/doc.json", {httpserver::JSON(R"({
    "components.v3": "comp/v3/",
    "modules.v1": "/abs/modules/",
    "full.v1": "HTTPS://other.example.com/x?y=1#frag",
    "plain.v1": "http://plain.example.com/"
  })")});
  auto d = newDisco();
  auto h = d->Discover(host);
  ASSERT_TRUE(h.ok()) << h.error().Text();
  EXPECT_EQ(h->DiscoURL().String(), final);
  const std::pair<const char*, std::string> cases[] = {
      {"components.v3", "https://127.0.0.1:" + std::to_string(server->Port()) + "/sub/dir/comp/v3/"},
      {"modules.v1", "https://127.0.0.1:" + std::to_string(server->Port()) + "/abs/modules/"},
      {"full.v1", "https://other.example.com/x?y=1"},
      {"plain.v1", "http://plain.example.com/"},
  };
  for (const auto& [id, want] : cases) {
    auto u = h->ServiceURL(id);
    ASSERT_TRUE(u.ok()) << id << ": " << u.error().Text();
    EXPECT_EQ(u->String(), want) << id;
  }
  auto viaDisco = d->DiscoverServiceURL(host, "components.v3");
  ASSERT_TRUE(viaDisco.ok());
  EXPECT_EQ(viaDisco->String(), cases[0].second);
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 1u) << "the host is fetched once";
  EXPECT_NE(logged().find("[DEBUG] Service discovery redirected to " + final + "\n"), std::string::npos) << logged();
  EXPECT_NE(logged().find("[DEBUG] Service discovery for " + host.String() + " at " + base + kDocPath + "\n"),
            std::string::npos)
      << logged();
}

TEST_F(DiscoTest, ServiceURLFailures) {
  server->Script(kDocPath, {httpserver::JSON(R"({
    "components.v2": "/c2/",
    "numbers.v3": 3,
    "userinfo.v1": "https://user@example.com/",
    "password.v1": "https://user:secret@example.com/",
    "ftp.v1": "ftp://example.com/",
    "broken.v1": "https://a b/"
  })")});
  auto d = newDisco();
  auto h = d->Discover(host);
  ASSERT_TRUE(h.ok()) << h.error().Text();
  const std::string name = host.ForDisplay();
  struct Case {
    std::string id, want;
  };
  const Case cases[] = {
      {"components.v3", "host " + name + " does not support components version v3"},
      {"components.2", "host " + name + " does not support components version 2"},
      {"numbers.v3", "host " + name + " does not support numbers version v3"},
      {"modules.v1", "host " + name + " does not provide a modules service"},
      {"components", "invalid service ID format (i.e. service.vN): components"},
      {"components.x", "invalid service version: malformed version: x"},
      {"userinfo.v1", "failed to parse service URL: embedded username/password information is not permitted"},
      {"password.v1", "failed to parse service URL: embedded username/password information is not permitted"},
      {"ftp.v1", "failed to parse service URL: unsupported scheme ftp"},
  };
  for (const auto& c : cases) {
    auto u = h->ServiceURL(c.id);
    ASSERT_FALSE(u.ok()) << c.id;
    EXPECT_EQ(u.error().Text(), c.want) << c.id;
  }
  EXPECT_NE(errors::As<ErrVersionNotSupported>(h->ServiceURL("components.v3").error()), nullptr);
  EXPECT_NE(errors::As<ErrServiceNotProvided>(h->ServiceURL("modules.v1").error()), nullptr);
  auto broken = h->ServiceURL("broken.v1");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().Text().rfind("failed to parse service URL: parse ", 0), 0u) << broken.error().Text();
}

TEST_F(DiscoTest, NotFoundIsCachedAsNoServices) {
  server->Script(kDocPath, {status(404)});
  auto d = newDisco();
  auto h = d->Discover(host);
  ASSERT_TRUE(h.ok()) << h.error().Text();
  EXPECT_FALSE(h->services().has_value());
  EXPECT_EQ(h->ServiceURL("components.v3").error().Text(), "host does not provide a components service");
  ASSERT_TRUE(d->Discover(host).ok());
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 1u);

  d->ForceHostServices(hostname("example.com"), std::nullopt);
  auto forced = d->Discover(hostname("example.com"));
  ASSERT_TRUE(forced.ok());
  EXPECT_EQ(forced->DiscoURL().String(), "https://example.com/.well-known/zorvath.json");
  EXPECT_EQ(forced->ServiceURL("components.v3").error().Text(),
            "host example.com does not provide a components service");

  EXPECT_EQ(Host().ServiceURL("components.v3").error().Text(), "host does not provide a components service");
}

TEST_F(DiscoTest, DocumentChecks) {
  auto json = [](std::string type, std::string body = R"({"components.v3": "/c/"})") {
    Reply r;
    r.body = std::move(body);
    if (!type.empty()) r.headers = {{"Content-Type", std::move(type)}};
    return r;
  };
  std::string big = R"({"components.v3": "/c/", "pad": ")" + std::string(kMaxDocumentSize, 'x') + "\"}";
  std::string exact = R"({"components.v3": "/c/"})";
  exact += std::string(size_t(kMaxDocumentSize) - exact.size(), ' ');
  Reply chunkedBig = json("application/json", big);
  chunkedBig.chunked = true;
  Reply declaredBig = json("application/json");
  declaredBig.content_length = kMaxDocumentSize + 1;
  struct Case {
    std::string name;
    Reply reply;
    std::string err;  // empty: discovery succeeds
  };
  const Case cases[] = {
      {"plain", json("application/json"), ""},
      {"charset", json("application/json; charset=utf-8"), ""},
      {"upper case", json("Application/JSON"), ""},
      {"exactly the limit", json("application/json", exact), ""},
      {"missing type", json(""), "discovery URL has a malformed Content-Type \"\""},
      {"bad parameter", json("application/json; charset"),
       "discovery URL has a malformed Content-Type \"application/json; charset\""},
      {"other type", json("text/html; charset=utf-8"), "discovery URL returned an unsupported Content-Type \"text/html\""},
      {"declared too large", declaredBig, "discovery doc response is too large (got 1048577 bytes; limit 1048576)"},
      {"undeclared too large", chunkedBig, "failed to decode discovery document as a JSON object: "},
      {"not an object", json("application/json", "[1, 2]"), "failed to decode discovery document as a JSON object: "},
      {"not JSON", json("application/json", "{\"a\":"), "failed to decode discovery document as a JSON object: "},
      {"other status", status(403), "failed to request discovery document: 403 Forbidden"},
  };
  for (const auto& c : cases) {
    server->Script(kDocPath, {c.reply});
    server->ClearRequests();
    auto d = newDisco();
    auto h = d->Discover(host);
    EXPECT_EQ(server->RequestsTo(kDocPath).size(), 1u) << c.name << ": none of these is retried";
    if (c.err.empty()) {
      ASSERT_TRUE(h.ok()) << c.name << ": " << h.error().Text();
      auto u = h->ServiceURL("components.v3");
      ASSERT_TRUE(u.ok()) << c.name;
      EXPECT_EQ(u->String(), base + "/c/");
    } else {
      ASSERT_FALSE(h.ok()) << c.name;
      EXPECT_EQ(h.error().Text().substr(0, c.err.size()), c.err) << c.name;
    }
  }

  server->Script(kDocPath, {json("application/json", "null")});
  auto d = newDisco();
  auto h = d->Discover(host);
  ASSERT_TRUE(h.ok()) << h.error().Text();
  EXPECT_FALSE(h->services().has_value()) << "null is no services, as for a 404";
}

TEST_F(DiscoTest, AFailedDiscoveryIsNotCached) {
  server->Script(kDocPath, {withHeader(Reply{}, "Content-Type", "text/plain"), httpserver::JSON(R"({"a.v1": "/a/"})")});
  auto d = newDisco();
  EXPECT_FALSE(d->Discover(host).ok());
  auto h = d->Discover(host);
  ASSERT_TRUE(h.ok()) << h.error().Text();
  ASSERT_TRUE(d->Discover(host).ok());
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 2u);

  d->Forget(host);
  ASSERT_TRUE(d->Discover(host).ok());
  d->ForgetAll();
  ASSERT_TRUE(d->Discover(host).ok());
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 4u);
}

TEST_F(DiscoTest, RedirectLimit) {
  const std::string doc = kDocPath;
  server->Script(doc, {httpserver::Redirect(302, "/r1")});
  server->Script("/r1", {httpserver::Redirect(302, "/r2")});
  server->Script("/r2", {httpserver::Redirect(307, "/r3")});
  server->Script("/r3", {httpserver::JSON(R"({"a.v1": "here"})")});
  auto d = newDisco();
  auto h = d->Discover(host);
  ASSERT_TRUE(h.ok()) << "three redirects are followed: " << h.error().Text();
  EXPECT_EQ(h->ServiceURL("a.v1")->String(), base + "/here");

  // A fourth refuses the attempt; each of the four attempts is refused.
  server->Script("/r3", {httpserver::Redirect(302, "/r4")});
  server->Script("/r4", {httpserver::JSON(R"({"a.v1": "here"})")});
  server->ClearRequests();
  d->ForgetAll();
  h = d->Discover(host);
  ASSERT_FALSE(h.ok());
  EXPECT_NE(errors::As<ErrServiceDiscoveryNetworkRequest>(h.error()), nullptr);
  EXPECT_EQ(h.error().Text(), "failed to request discovery document: GET " + base + doc +
                                  " giving up after 4 attempt(s): Get \"" + base + "/r4\": too many redirects");
  auto attempts = server->RequestsTo(doc);
  ASSERT_EQ(attempts.size(), 4u);
  EXPECT_TRUE(server->RequestsTo("/r4").empty());
  // Waits of 100, 200 and 400 ms come between the attempts (lower bounds only).
  EXPECT_GE(attempts[1].at - attempts[0].at, 100ms);
  EXPECT_GE(attempts[2].at - attempts[1].at, 200ms);
  EXPECT_GE(attempts[3].at - attempts[2].at, 400ms);
}

TEST_F(DiscoTest, RetriedStatusesAndACappedRetryAfter) {
  server->Script(kDocPath, {withHeader(status(503), "Retry-After", "3600")});
  auto d = newDisco();
  auto start = std::chrono::steady_clock::now();
  auto h = d->Discover(host);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error().Text(),
            "failed to request discovery document: GET " + base + kDocPath + " giving up after 4 attempt(s)");
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 4u);
  // Without the cap the first wait alone would last an hour.
  EXPECT_LT(took, 60s);
  auto attempts = server->RequestsTo(kDocPath);
  EXPECT_GE(attempts[1].at - attempts[0].at, 900ms) << "the wait is capped at the longest wait, not dropped";

  server->Script(kDocPath, {status(502), status(429), httpserver::JSON(R"({"a.v1": "/a/"})")});
  server->ClearRequests();
  h = d->Discover(host);
  ASSERT_TRUE(h.ok()) << h.error().Text();
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 3u);

  server->Script(kDocPath, {status(501)});
  server->ClearRequests();
  d->ForgetAll();
  h = d->Discover(host);
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error().Text(), "failed to request discovery document: 501 Not Implemented");
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 1u);
}

TEST_F(DiscoTest, UntrustedCertificateIsNotRetried) {
  auto d = std::make_unique<Disco>();
  d->Transport = std::make_shared<userAgentRoundTripper>(std::make_shared<http::Transport>(), "x");
  auto h = d->Discover(host);
  ASSERT_FALSE(h.ok());
  EXPECT_NE(errors::As<ErrServiceDiscoveryNetworkRequest>(h.error()), nullptr);
  EXPECT_NE(h.error().Text().find("giving up after 1 attempt(s)"), std::string::npos) << h.error().Text();
}

TEST_F(DiscoTest, Aliases) {
  server->Script(kDocPath, {httpserver::JSON(R"({"components.v2": "/c/"})")});
  // Names under "localhost" reach the loopback address; the certificate does
  // not name this one, so asking it directly fails.
  const svchost::Hostname alias = hostname("alias.localhost:" + std::to_string(server->Port()));
  auto d = newDisco(auth::StaticCredentialsSource({{host, {{"token", "target-token"}}}}));
  d->Alias(alias, host);
  EXPECT_NE(logged().find("[DEBUG] Service discovery for " + host.String() + " aliased as " + alias.String()),
            std::string::npos);

  auto h = d->Discover(alias);
  ASSERT_TRUE(h.ok()) << h.error().Text();
  EXPECT_EQ(h->ServiceURL("components.v3").error().Text(),
            "host " + host.ForDisplay() + " does not support components version v3")
      << "messages name the target";
  EXPECT_NE(logged().find("[DEBUG] Discover found alias " + alias.String() + " for " + host.String()),
            std::string::npos);
  auto got = server->RequestsTo(kDocPath);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Header("Host"), host.String());
  EXPECT_EQ(got[0].Header("Authorization"), "Bearer target-token");

  // Cached under the alias name only.
  ASSERT_TRUE(d->Discover(alias).ok());
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 1u);
  ASSERT_TRUE(d->Discover(host).ok());
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 2u);

  auto creds = d->CredentialsForHost(alias);
  ASSERT_TRUE(creds.ok());
  ASSERT_NE(*creds, nullptr);
  EXPECT_EQ((*creds)->Token(), "target-token");
  EXPECT_NE(logged().find("[DEBUG] CredentialsForHost found alias " + alias.String() + " for " + host.String()),
            std::string::npos);

  d->ForgetAlias(alias);
  creds = d->CredentialsForHost(alias);
  ASSERT_TRUE(creds.ok());
  EXPECT_EQ(*creds, nullptr);
  h = d->Discover(alias);
  ASSERT_FALSE(h.ok()) << "the alias and its cache entry are gone: the alias name itself is asked";
  EXPECT_NE(errors::As<ErrServiceDiscoveryNetworkRequest>(h.error()), nullptr);
  EXPECT_EQ(server->RequestsTo(kDocPath).size(), 2u);
}

TEST_F(DiscoTest, UserAgentAndAccept) {
  server->Script(kDocPath, {httpserver::JSON("{}")});
  auto d = newDisco();
  ASSERT_TRUE(d->Discover(host).ok());
  auto got = server->RequestsTo(kDocPath);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Header("User-Agent"), "zorvath-svchost/1.0");
  EXPECT_EQ(got[0].Header("Accept"), "application/json");
  EXPECT_FALSE(got[0].HasHeader("Authorization"));

  // The round tripper keeps a User-Agent the request has, even an empty one.
  userAgentRoundTripper rt(transport, "zorvath-svchost/1.0");
  for (const std::string given : {"mine/2.0", ""}) {
    server->ClearRequests();
    auto req = http::NewRequestWithContext({}, "GET", server->URL() + "/ua");
    ASSERT_TRUE(req.ok());
    (*req)->Header.Set("User-Agent", given);
    auto resp = rt.RoundTrip(*req);
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    (void)(*resp)->Body->Close();
    auto ua = server->RequestsTo("/ua");
    ASSERT_EQ(ua.size(), 1u);
    EXPECT_EQ(ua[0].Header("User-Agent"), given);
    EXPECT_EQ(ua[0].HeaderCount("User-Agent"), 1u);
  }
}

TEST_F(DiscoTest, Credentials) {
  server->Script(kDocPath, {httpserver::JSON("{}")});
  struct Case {
    std::string name;
    std::shared_ptr<auth::CredentialsSource> source;
    std::string authorization;  // empty: none sent
    std::string warning;
  };
  const Case cases[] = {
      {"token", auth::StaticCredentialsSource({{host, {{"token", "tok"}}}}), "Bearer tok", ""},
      {"no source", nullptr, "", ""},
      {"no token for the host", auth::StaticCredentialsSource({{hostname("example.com"), {{"token", "tok"}}}}), "", ""},
      {"failing source", std::make_shared<failingSource>(), "",
       "[WARN] Failed to get credentials for " + host.String() + ": credential not found for host " + host.String() +
           " (ignoring)\n"},
  };
  for (const auto& c : cases) {
    server->ClearRequests();
    log->clear();
    auto d = newDisco(c.source);
    auto h = d->Discover(host);
    ASSERT_TRUE(h.ok()) << c.name << ": " << h.error().Text();
    auto got = server->RequestsTo(kDocPath);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].Header("Authorization"), c.authorization) << c.name;
    EXPECT_EQ(got[0].HasHeader("Authorization"), !c.authorization.empty()) << c.name;
    if (!c.warning.empty()) {
      EXPECT_NE(logged().find(c.warning), std::string::npos) << logged();
    } else {
      EXPECT_EQ(logged().find("[WARN]"), std::string::npos) << c.name << ": " << logged();
    }
  }

  Disco none;
  auto creds = none.CredentialsForHost(host);
  ASSERT_TRUE(creds.ok());
  EXPECT_EQ(*creds, nullptr);
  ASSERT_NE(none.CredentialsSource(), nullptr);
  auto fromEmpty = none.CredentialsSource()->ForHost(host);
  ASSERT_TRUE(fromEmpty.ok());
  EXPECT_EQ(*fromEmpty, nullptr);
  auto failing = newDisco(std::make_shared<failingSource>());
  EXPECT_EQ(failing->CredentialsForHost(host).error().Text(), "credential not found for host " + host.String());
}

TEST_F(DiscoTest, TheTokenStaysOnTheHostAndOffPlainHTTP) {
  auto plain = httpserver::Server::Start();
  ASSERT_TRUE(plain.ok());
  const std::string other = "https://127.0.0.1:" + std::to_string(server->Port());
  server->Script("/same", {httpserver::JSON("{}")});
  server->Script("/other", {httpserver::JSON("{}")});
  (*plain)->Script("/plain", {httpserver::JSON("{}")});
  const std::pair<std::string, std::string> cases[] = {
      {"/same", "Bearer tok"},
      {other + "/other", ""},
      {(*plain)->URL() + "/plain", ""},
  };
  for (const auto& [location, want] : cases) {
    server->Script(kDocPath, {httpserver::Redirect(302, location)});
    server->ClearRequests();
    (*plain)->ClearRequests();
    auto d = newDisco(auth::StaticCredentialsSource({{host, {{"token", "tok"}}}}));
    auto h = d->Discover(host);
    ASSERT_TRUE(h.ok()) << location << ": " << h.error().Text();
    auto all = server->Requests();
    for (const auto& r : (*plain)->Requests()) all.push_back(r);
    ASSERT_EQ(all.size(), 2u) << location;
    EXPECT_EQ(all[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(all[1].Header("Authorization"), want) << location;
    EXPECT_EQ(all[1].HasHeader("Authorization"), !want.empty()) << location;
  }
}

TEST_F(DiscoTest, ATokenThatWouldSplitAHeaderIsRefusedBeforeSending) {
  for (const std::string& token : std::vector<std::string>{"tok\r\nX-Injected: 1", "tok\nX", std::string("tok\0x", 5)}) {
    server->ClearRequests();
    auto d = newDisco(auth::StaticCredentialsSource({{host, {{"token", token}}}}));
    auto h = d->Discover(host);
    ASSERT_FALSE(h.ok());
    EXPECT_NE(errors::As<ErrServiceDiscoveryNetworkRequest>(h.error()), nullptr);
    EXPECT_NE(h.error().Text().find("giving up after 1 attempt(s)"), std::string::npos) << h.error().Text();
    EXPECT_NE(h.error().Text().find("invalid header field value for \"Authorization\""), std::string::npos);
    EXPECT_EQ(h.error().Text().find("tok"), std::string::npos) << "the token is not shown";
    EXPECT_TRUE(server->Requests().empty());
  }
}

TEST_F(DiscoTest, ConcurrentDiscovery) {
  server->Script(kDocPath, {httpserver::JSON(R"({"a.v1": "/a/"})")});
  auto d = newDisco(auth::StaticCredentialsSource({{host, {{"token", "tok"}}}}));
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&] {
      for (int j = 0; j < 5; j++) {
        auto u = d->DiscoverServiceURL(host, "a.v1");
        if (u.ok() && u->String() == base + "/a/") ok++;
        (void)d->CredentialsForHost(host);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 20);
  EXPECT_GE(server->RequestsTo(kDocPath).size(), 1u);
  EXPECT_LE(server->RequestsTo(kDocPath).size(), 4u);
}

TEST(SetUserAgent, ReplacesTheTransport) {
  Disco d;
  EXPECT_EQ(d.Transport, DefaultTransport());
  d.SetUserAgent("custom/1.0");
  auto* rt = dynamic_cast<userAgentRoundTripper*>(d.Transport.get());
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->userAgent, "custom/1.0");
  EXPECT_NE(d.Transport, DefaultTransport());
  auto* def = dynamic_cast<userAgentRoundTripper*>(DefaultTransport().get());
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->userAgent, "zorvath-svchost/1.0");
}

// ---- OAuth clients ----

Host forced(const std::string& doc) {
  Disco d;
  auto parsed = json::Parse(doc);
  EXPECT_TRUE(parsed.ok()) << parsed.error().Text();
  Services services;
  for (const auto& [k, v] : parsed->object()) services[k] = v;
  d.ForceHostServices(svchost::Hostname::Constant("example.com"), services);
  auto h = d.Discover(svchost::Hostname::Constant("example.com"));
  EXPECT_TRUE(h.ok());
  return *h;
}

TEST(ServiceOAuthClient, ReadsTheClientDescription) {
  Host h = forced(R"({
    "login.v1": {"client": "cli", "authz": "/authz", "token": "https://auth.example.com/token#x",
                 "ports": [10000, 10010], "scopes": ["a", "b"]},
    "password.v1": {"client": "p", "grant_types": ["password", 7], "token": "/t"},
    "listed.v1": [{"client": "first", "authz": "/a", "token": "/t"}, {"client": "second"}]
  })");
  auto c = h.ServiceOAuthClient("login.v1");
  ASSERT_TRUE(c.ok()) << c.error().Text();
  EXPECT_EQ((*c)->ID, "cli");
  ASSERT_TRUE((*c)->AuthorizationURL.has_value());
  EXPECT_EQ((*c)->AuthorizationURL->String(), "https://example.com/authz");
  EXPECT_EQ((*c)->TokenURL->String(), "https://auth.example.com/token");
  EXPECT_EQ((*c)->MinPort, 10000);
  EXPECT_EQ((*c)->MaxPort, 10010);
  EXPECT_EQ((*c)->Scopes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ((*c)->SupportedGrantTypes, NewOAuthGrantTypeSet({OAuthAuthzCodeGrant}));
  OAuthEndpoint e = (*c)->Endpoint();
  EXPECT_EQ(e.AuthURL, "https://example.com/authz");
  EXPECT_EQ(e.TokenURL, "https://auth.example.com/token");
  EXPECT_EQ(e.AuthStyle, OAuthAuthStyle::InParams);

  auto p = h.ServiceOAuthClient("password.v1");
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ((*p)->SupportedGrantTypes, NewOAuthGrantTypeSet({"password"}));
  EXPECT_FALSE((*p)->AuthorizationURL.has_value());
  EXPECT_EQ((*p)->Endpoint().AuthURL, "");
  EXPECT_EQ((*p)->MinPort, 1024);
  EXPECT_EQ((*p)->MaxPort, 65535);

  auto l = h.ServiceOAuthClient("listed.v1");
  ASSERT_TRUE(l.ok()) << "a forced list of objects gives its first: " << l.error().Text();
  EXPECT_EQ((*l)->ID, "first");
}

TEST(ServiceOAuthClient, Failures) {
  stdlog::Capture log;
  Host h = forced(R"({
    "text.v1": "https://example.com/",
    "grants.v1": {"client": "c", "grant_types": "authz_code"},
    "noclient.v1": {"authz": "/a", "token": "/t"},
    "noauthz.v1": {"client": "c", "token": "/t"},
    "notoken.v1": {"client": "c", "grant_types": ["password"]},
    "badauthz.v1": {"client": "c", "authz": "ftp://x/", "token": "/t"},
    "badtoken.v1": {"client": "c", "authz": "/a", "token": "https://u:p@x/"},
    "threeports.v1": {"client": "c", "authz": "/a", "token": "/t", "ports": [1, 2, 3]},
    "lowport.v1": {"client": "c", "authz": "/a", "token": "/t", "ports": [80, 2000]},
    "fraction.v1": {"client": "c", "authz": "/a", "token": "/t", "ports": [2000.5, 3000]},
    "textport.v1": {"client": "c", "authz": "/a", "token": "/t", "ports": ["2000", 3000]},
    "order.v1": {"client": "c", "authz": "/a", "token": "/t", "ports": [3000, 2000]},
    "scopes.v1": {"client": "c", "authz": "/a", "token": "/t", "scopes": ["a", 1]},
    "emptylist.v1": []
  })");
  struct Case {
    std::string id, want;
  };
  const Case cases[] = {
      {"text.v1", "service text.v1 must be declared with an object value in the service discovery document"},
      {"emptylist.v1", "service emptylist.v1 must be declared with an object value in the service discovery document"},
      {"grants.v1",
       "service grants.v1 is defined with invalid grant_types property: must be an array of grant type strings"},
      {"noclient.v1", "service noclient.v1 definition is missing required property \"client\""},
      {"noauthz.v1", "service noauthz.v1 definition is missing required property \"authz\""},
      {"notoken.v1", "service notoken.v1 definition is missing required property \"token\""},
      {"badauthz.v1", "failed to parse authorization URL: unsupported scheme ftp"},
      {"badtoken.v1", "failed to parse token URL: embedded username/password information is not permitted"},
      {"threeports.v1", "invalid \"ports\" definition for service threeports.v1: must be a two-element array"},
      {"lowport.v1",
       "invalid \"ports\" definition for service lowport.v1: both ports must be whole numbers between 1024 and 65535"},
      {"fraction.v1",
       "invalid \"ports\" definition for service fraction.v1: both ports must be whole numbers between 1024 and 65535"},
      {"textport.v1",
       "invalid \"ports\" definition for service textport.v1: both ports must be whole numbers between 1024 and 65535"},
      {"order.v1", "invalid \"ports\" definition for service order.v1: minimum port cannot be greater than maximum port"},
      {"scopes.v1", "invalid \"scopes\" for service scopes.v1: all scopes must be strings"},
      {"text.v2", "host example.com does not support text version v2"},
      {"missing.v1", "host example.com does not provide a missing service"},
      {"bad", "invalid service ID format (i.e. service.vN): bad"},
  };
  for (const auto& c : cases) {
    auto got = h.ServiceOAuthClient(c.id);
    ASSERT_FALSE(got.ok()) << c.id;
    EXPECT_EQ(got.error().Text(), c.want) << c.id;
  }
  EXPECT_EQ(Host().ServiceOAuthClient("login.v1").error().Text(), "host does not provide a login service");
  EXPECT_NE(log.str().find("[DEBUG] Service text.v1 has a value of type string"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("[DEBUG] Port value 0 for service textport.v1 has the type string"), std::string::npos);
}

TEST(OAuthGrantTypes, EndpointsAndDebugForm) {
  EXPECT_TRUE(OAuthAuthzCodeGrant.UsesAuthorizationEndpoint());
  EXPECT_TRUE(OAuthAuthzCodeGrant.UsesTokenEndpoint());
  EXPECT_FALSE(OAuthOwnerPasswordGrant.UsesAuthorizationEndpoint());
  EXPECT_TRUE(OAuthOwnerPasswordGrant.UsesTokenEndpoint());
  EXPECT_FALSE(OAuthGrantType("other").UsesTokenEndpoint());

  auto set = NewOAuthGrantTypeSet({"password", "other"});
  EXPECT_TRUE(set.Has(OAuthOwnerPasswordGrant));
  EXPECT_FALSE(set.Has(OAuthAuthzCodeGrant));
  EXPECT_FALSE(set.RequiresAuthorizationEndpoint());
  EXPECT_TRUE(set.RequiresTokenEndpoint());
  EXPECT_FALSE(NewOAuthGrantTypeSet({"other"}).RequiresTokenEndpoint());
  EXPECT_EQ(NewOAuthGrantTypeSet({"password"}).GoString(), "disco.NewOAuthGrantTypeSet(\"password\")");
  std::string two = set.GoString();
  EXPECT_TRUE(two == "disco.NewOAuthGrantTypeSet(\"other\", \"password\")" ||
              two == "disco.NewOAuthGrantTypeSet(\"password\", \"other\")")
      << two;
  EXPECT_EQ(OAuthGrantTypeSet().GoString(), "disco.NewOAuthGrantTypeSet()");
}

// ---- version constraints ----

class ConstraintsTest : public DiscoTest {
 protected:
  void SetUp() override {
    DiscoTest::SetUp();
    server->Script(kDocPath, {httpserver::JSON(R"({
      "versions.v1": "/v1/versions/?keep=1",
      "provider.v1": "/p1/", "provider.v2": "/p2/", "provider.v10": 10, "provider.vx": "/px/",
      "exact.v1": "/e1/"
    })")});
    auto h = newDisco()->Discover(host);
    ASSERT_TRUE(h.ok()) << h.error().Text();
    discovered = *h;
  }
  // Neither is set unless a test says so.
  testutil::ScopedEnv disable_{"VANTREL_DISABLE", std::nullopt};
  testutil::ScopedEnv timeout_{"VANTREL_TIMEOUT", std::nullopt};
  Host discovered;
};

TEST_F(ConstraintsTest, AsksTheVersionsServiceForTheHighestVersion) {
  server->Script("/v1/versions/provider.v10", {httpserver::JSON(R"({
    "service": "provider.v10", "Product": "zorvath", "minimum": "1.0.0", "maximum": "2.0.0",
    "excluding": ["1.5.0"], "other": true
  })")});
  auto c = discovered.VersionConstraints("provider.v3", "zorvath");
  ASSERT_TRUE(c.ok()) << c.error().Text();
  EXPECT_EQ((*c)->Service, "provider.v10");
  EXPECT_EQ((*c)->Product, "zorvath");
  EXPECT_EQ((*c)->Minimum, "1.0.0");
  EXPECT_EQ((*c)->Maximum, "2.0.0");
  EXPECT_EQ((*c)->Excluding, (std::vector<std::string>{"1.5.0"}));
  auto got = server->RequestsTo("/v1/versions/provider.v10");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].query, "keep=1&product=zorvath");
  EXPECT_EQ(got[0].Header("Accept"), "application/json");
  EXPECT_NE(logged().find("[DEBUG] Retrieve version constraints for service provider.v10 and product zorvath"),
            std::string::npos);

  server->Script("/v1/versions/exact.v1", {httpserver::JSON(R"({"service": "exact.v1"})")});
  c = discovered.VersionConstraints("exact.v1", "zorvath");
  ASSERT_TRUE(c.ok()) << c.error().Text();
  EXPECT_EQ((*c)->Service, "exact.v1");
}

TEST_F(ConstraintsTest, Failures) {
  server->Script("/v1/versions/exact.v1", {status(404)});
  auto c = discovered.VersionConstraints("exact.v1", "zorvath");
  ASSERT_FALSE(c.ok());
  ASSERT_NE(errors::As<ErrNoVersionConstraints>(c.error()), nullptr);
  EXPECT_FALSE(errors::As<ErrNoVersionConstraints>(c.error())->disabled);
  EXPECT_EQ(c.error().Text(), "unable to contact versions service");

  server->Script("/v1/versions/exact.v1", {status(500)});
  EXPECT_EQ(discovered.VersionConstraints("exact.v1", "zorvath").error().Text(),
            "failed to request version constraints: 500 Internal Server Error");
  EXPECT_EQ(server->RequestsTo("/v1/versions/exact.v1").size(), 2u) << "sent once, without retries";

  server->Script("/v1/versions/exact.v1", {httpserver::JSON(R"({"minimum": 1})")});
  EXPECT_EQ(discovered.VersionConstraints("exact.v1", "zorvath").error().Text().rfind("Error parsing version constraints: ", 0),
            0u);

  EXPECT_EQ(discovered.VersionConstraints("missing.v1", "zorvath").error().Text(),
            "host " + host.ForDisplay() + " does not provide a missing service");
  EXPECT_EQ(discovered.VersionConstraints("nodot", "zorvath").error().Text(),
            "invalid service ID format (i.e. service.vN): nodot");
  EXPECT_EQ(Host().VersionConstraints("exact.v1", "zorvath").error().Text(), "host does not provide a exact service");

  Host noVersions = forced(R"({"exact.v1": "/e/"})");
  EXPECT_EQ(noVersions.VersionConstraints("exact.v1", "zorvath").error().Text(),
            "host example.com does not provide a versions service");

  testutil::ScopedEnv off("VANTREL_DISABLE", "1");
  c = discovered.VersionConstraints("exact.v1", "zorvath");
  ASSERT_FALSE(c.ok());
  ASSERT_NE(errors::As<ErrNoVersionConstraints>(c.error()), nullptr);
  EXPECT_TRUE(errors::As<ErrNoVersionConstraints>(c.error())->disabled);
  EXPECT_EQ(c.error().Text(), "vantrel disabled");
}

TEST_F(ConstraintsTest, TimeOut) {
  Reply slow = httpserver::JSON("{}");
  slow.delay = 30s;
  server->Script("/v1/versions/exact.v1", {slow});
  testutil::ScopedEnv timeout("VANTREL_TIMEOUT", "50");
  auto c = discovered.VersionConstraints("exact.v1", "zorvath");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().Text().rfind("failed to request version constraints: ", 0), 0u) << c.error().Text();
  EXPECT_NE(c.error().Text().find("context deadline exceeded"), std::string::npos) << c.error().Text();
}

}  // namespace
}  // namespace disco
