#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "platform/http/http.h"
#include "platform/http/transport.h"
#include "tests/httpserver/httpserver.h"
#include "tests/testutil/env.h"

namespace http {
namespace {

using httpserver::Reply;
using namespace std::chrono_literals;

std::unique_ptr<httpserver::Server> startServer(bool tls = false) {
  auto s = httpserver::Server::Start({.tls = tls});
  if (!s.ok()) ADD_FAILURE() << s.error().Text();
  return std::move(*s);
}

std::string readAll(ReadCloser& body, errors::Error* err = nullptr) {
  std::string out;
  char buf[4096];
  while (true) {
    auto r = body.Read(buf, sizeof buf);
    out.append(buf, r.n);
    if (!r.err.ok()) {
      if (err && !errors::Is(r.err, errors::ErrEOF)) *err = r.err;
      break;
    }
  }
  return out;
}

Reply body(std::string b) {
  Reply r;
  r.body = std::move(b);
  return r;
}
Reply delayed(std::chrono::milliseconds d) {
  Reply r;
  r.delay = d;
  return r;
}
Reply stalled(std::string b, std::chrono::milliseconds d) {
  Reply r = body(std::move(b));
  r.stall = d;
  return r;
}
Reply chunked(std::string b) {
  Reply r = body(std::move(b));
  r.chunked = true;
  return r;
}
Reply declared(std::string b, int64_t n) {
  Reply r = body(std::move(b));
  r.content_length = n;
  return r;
}

RequestPtr newRequest(std::string method, std::string url, std::shared_ptr<ReadCloser> body = nullptr,
                      context::Context ctx = {}) {
  auto r = NewRequestWithContext(ctx, method, url, std::move(body));
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return *r;
}

class HTTPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = startServer();
    transport = std::make_shared<Transport>();
    client.Transport = transport;
  }
  std::unique_ptr<httpserver::Server> server;
  std::shared_ptr<Transport> transport;
  Client client;
};

TEST_F(HTTPTest, GetSendsOnlyTheRequestsHeadersAndReadsTheAnswer) {
  Reply reply;
  reply.status = 201;
  reply.headers = {{"X-One", "1"}, {"x-multi", "a"}, {"X-Multi", "b"}};
  reply.body = "hello";
  server->Script("/a", {reply});
  auto req = newRequest("GET", server->URL() + "/a?x=1");
  req->Header.Set("x-custom", "v");
  auto resp = client.Do(req);
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  EXPECT_EQ((*resp)->StatusCode, 201);
  EXPECT_EQ((*resp)->Status, "201 Created");
  EXPECT_EQ((*resp)->Proto, "HTTP/1.1");
  EXPECT_EQ((*resp)->ContentLength, 5);
  EXPECT_EQ((*resp)->Header.Get("X-One"), "1");
  EXPECT_EQ((*resp)->Header.Values("X-Multi"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(readAll(*(*resp)->Body), "hello");
  (void)(*resp)->Body->Close();

  auto got = server->RequestsTo("/a");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].query, "x=1");
  EXPECT_EQ(got[0].Header("X-Custom"), "v");
  for (const char* absent : {"Accept", "Expect", "User-Agent", "Content-Type", "Content-Length"}) {
    EXPECT_FALSE(got[0].HasHeader(absent)) << absent;
  }
}

TEST_F(HTTPTest, BodiesOfKnownAndUnknownLength) {
  server->Script("/echo", {Reply{}});
  auto fixed = newRequest("POST", server->URL() + "/echo", BytesBody("abc"));
  fixed->ContentLength = 3;
  fixed->Header.Set("Content-Type", "text/plain");
  auto chunked = newRequest("PATCH", server->URL() + "/echo", BytesBody("streamed"));
  auto empty = newRequest("PUT", server->URL() + "/echo");
  auto del = newRequest("DELETE", server->URL() + "/echo");
  for (auto& r : {fixed, chunked, empty, del}) {
    auto resp = client.Do(r);
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    (void)(*resp)->Body->Close();
  }
  auto got = server->RequestsTo("/echo");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].body, "abc");
  EXPECT_EQ(got[0].Header("Content-Length"), "3");
  EXPECT_EQ(got[0].Header("Content-Type"), "text/plain");
  EXPECT_EQ(got[1].method, "PATCH");
  EXPECT_EQ(got[1].body, "streamed");
  EXPECT_EQ(got[1].Header("Transfer-Encoding"), "chunked");
  EXPECT_FALSE(got[1].HasHeader("Content-Type"));
  EXPECT_EQ(got[2].method, "PUT");
  EXPECT_EQ(got[2].Header("Content-Length"), "0");
  EXPECT_EQ(got[3].method, "DELETE");
  EXPECT_EQ(got[3].body, "");
}

TEST_F(HTTPTest, ConnectionsAreReused) {
  server->Script("/r", {body("x")});
  for (int i = 0; i < 3; i++) {
    auto resp = client.Do(newRequest("GET", server->URL() + "/r"));
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    EXPECT_EQ(readAll(*(*resp)->Body), "x");
    (void)(*resp)->Body->Close();
  }
  EXPECT_EQ(server->Connections(), 1u);
  EXPECT_EQ(transport->IdleConnections(), 1);
  transport->CloseIdleConnections();
  EXPECT_EQ(transport->IdleConnections(), 0);
  auto resp = client.Do(newRequest("GET", server->URL() + "/r"));
  ASSERT_TRUE(resp.ok());
  (void)(*resp)->Body->Close();
  EXPECT_EQ(server->Connections(), 2u);
}

// A request that may act is never sent twice: when the service drops the
// connection once it has the request, the request fails. It goes on a
// connection of its own, so one the service closed while idle does not
// stand in its way either.
TEST_F(HTTPTest, ActionsAreSentOnceOnAConnectionOfTheirOwn) {
  server->Script("/r", {body("x")});
  Reply dropped;
  dropped.reset = true;
  for (const char* method : {"POST", "PATCH", "PUT", "DELETE"}) {
    for (bool withBody : {false, true}) {
      const std::string what = std::string(method) + (withBody ? " with a body" : " without a body");
      server->ClearRequests();
      auto warm = client.Do(newRequest("GET", server->URL() + "/r"));
      ASSERT_TRUE(warm.ok()) << warm.error().Text();
      (void)(*warm)->Body->Close();
      server->Script("/act", {dropped, body("done")});
      auto resp = client.Do(newRequest(method, server->URL() + "/act", withBody ? BytesBody("{}") : nullptr));
      EXPECT_FALSE(resp.ok()) << what;
      ASSERT_EQ(server->RequestsTo("/act").size(), 1u) << what;
      EXPECT_NE(server->RequestsTo("/act")[0].connection, server->RequestsTo("/r")[0].connection) << what;
    }
  }
  // The service closes the kept connection after an answer: the next
  // action still goes through, once.
  server->ClearRequests();
  Reply closing = body("x");
  closing.close = true;
  server->Script("/r", {closing});
  auto warm = client.Do(newRequest("GET", server->URL() + "/r"));
  ASSERT_TRUE(warm.ok());
  EXPECT_EQ(readAll(*(*warm)->Body), "x");
  (void)(*warm)->Body->Close();
  server->Script("/act", {body("done")});
  auto resp = client.Do(newRequest("POST", server->URL() + "/act", BytesBody("{}")));
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  EXPECT_EQ(readAll(*(*resp)->Body), "done");
  (void)(*resp)->Body->Close();
  EXPECT_EQ(server->RequestsTo("/act").size(), 1u);
}

TEST(TransportPool, IdleConnectionLimits) {
  auto a = startServer();
  auto b = startServer();
  a->Script("/x", {body("a")});
  b->Script("/x", {body("b")});
  auto transport = std::make_shared<Transport>();
  transport->MaxIdleConnsPerHost = 2;
  transport->MaxIdleConns = 3;
  Client client;
  client.Transport = transport;
  // n exchanges open at once, each on a connection of its own, then closed.
  auto together = [&](httpserver::Server& s, int n) {
    std::vector<ResponsePtr> open;
    for (int i = 0; i < n; i++) {
      auto resp = client.Do(newRequest("GET", s.URL() + "/x"));
      ASSERT_TRUE(resp.ok()) << resp.error().Text();
      open.push_back(*resp);
    }
    for (auto& r : open) {
      readAll(*r->Body);
      (void)r->Body->Close();
    }
  };
  together(*a, 3);
  EXPECT_EQ(a->Connections(), 3u);
  EXPECT_EQ(transport->IdleConnections(), 2) << "per host";
  together(*b, 2);
  EXPECT_EQ(transport->IdleConnections(), 3) << "in all";
  together(*b, 1);
  EXPECT_EQ(b->Connections(), 2u) << "an idle connection is reused";

  transport->IdleConnTimeout = 1ms;
  std::this_thread::sleep_for(20ms);
  together(*a, 1);
  EXPECT_EQ(transport->IdleConnections(), 1) << "connections idle too long are closed";
  EXPECT_EQ(a->Connections(), 4u);
}

TEST_F(HTTPTest, LargeBodiesStreamThrough) {
  std::string big(3 * 1024 * 1024 + 17, 'z');
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = char('a' + (i / 4096) % 26);
  server->Script("/big", {body(big), chunked(big)});
  for (int i = 0; i < 2; i++) {
    auto resp = client.Do(newRequest("GET", server->URL() + "/big"));
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    errors::Error err;
    EXPECT_EQ(readAll(*(*resp)->Body, &err), big);
    EXPECT_TRUE(err.ok()) << err.Text();
    (void)(*resp)->Body->Close();
  }
}

TEST_F(HTTPTest, RedirectsChangeMethodsAsTheCodesSay) {
  server->Script("/302", {httpserver::Redirect(302, "/end")});
  server->Script("/303", {httpserver::Redirect(303, "end")});
  server->Script("/307", {httpserver::Redirect(307, server->URL() + "/end")});
  server->Script("/end", {body("done")});
  for (const char* path : {"/302", "/303", "/307"}) {
    server->ClearRequests();
    auto body = [] { return errors::Result<std::shared_ptr<ReadCloser>>(BytesBody("payload")); };
    auto req = newRequest("POST", server->URL() + path, *body());
    req->GetBody = body;
    req->ContentLength = 7;
    auto resp = client.Do(req);
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    EXPECT_EQ(readAll(*(*resp)->Body), "done");
    EXPECT_EQ((*resp)->Request->URL.String(), server->URL() + "/end");
    (void)(*resp)->Body->Close();
    auto end = server->RequestsTo("/end");
    ASSERT_EQ(end.size(), 1u) << path;
    if (std::string(path) == "/307") {
      EXPECT_EQ(end[0].method, "POST");
      EXPECT_EQ(end[0].body, "payload");
    } else {
      EXPECT_EQ(end[0].method, "GET") << path;
      EXPECT_EQ(end[0].body, "") << path;
    }
  }
}

TEST_F(HTTPTest, RedirectLimitAndCheck) {
  server->Script("/loop", {httpserver::Redirect(302, "/loop")});
  auto resp = client.Do(newRequest("GET", server->URL() + "/loop"));
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().Text(), "Get \"" + server->URL() + "/loop\": stopped after 10 redirects");
  EXPECT_NE(errors::As<URLError>(resp.error()), nullptr);
  EXPECT_EQ(server->RequestsTo("/loop").size(), 10u);

  server->ClearRequests();
  Client limited = client;
  limited.CheckRedirect = [](const Request&, const std::vector<RequestPtr>& via) -> errors::Error {
    return via.size() > 2 ? errors::New("too many redirects") : nullptr;
  };
  resp = limited.Do(newRequest("GET", server->URL() + "/loop"));
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().Text(), "Get \"" + server->URL() + "/loop\": too many redirects");
  EXPECT_EQ(server->RequestsTo("/loop").size(), 3u);
}

TEST_F(HTTPTest, CredentialsFollowRedirectsOnlyToTheSameHost) {
  auto other = startServer();
  other->Script("/x", {Reply{}});
  std::string port = std::to_string(server->Port());
  // localhost and 127.0.0.1 are different hosts; another port is the same host.
  server->Script("/same", {httpserver::Redirect(302, "http://localhost:" + port + "/x")});
  server->Script("/x", {Reply{}});
  server->Script("/port", {httpserver::Redirect(302, other->URL() + "/x")});

  auto send = [&](const std::string& url) {
    auto req = newRequest("GET", url);
    req->Header.Set("Authorization", "Bearer t");
    req->Header.Set("Cookie", "c=1");
    req->Header.Set("X-Other", "kept");
    auto resp = client.Do(req);
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    (void)(*resp)->Body->Close();
  };
  send("http://localhost:" + port + "/same");
  auto x = server->RequestsTo("/x");
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].Header("Authorization"), "Bearer t");
  EXPECT_EQ(x[0].Header("Cookie"), "c=1");

  send(server->URL() + "/port");
  auto o = other->RequestsTo("/x");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].Header("Authorization"), "Bearer t");

  server->ClearRequests();
  send("http://localhost:" + port + "/port");  // localhost -> 127.0.0.1
  o = other->RequestsTo("/x");
  ASSERT_EQ(o.size(), 2u);
  EXPECT_FALSE(o[1].HasHeader("Authorization"));
  EXPECT_FALSE(o[1].HasHeader("Cookie"));
  EXPECT_EQ(o[1].Header("X-Other"), "kept");
}

TEST_F(HTTPTest, SameOriginOnlyKeepsCredentialsOffAnotherPort) {
  auto other = startServer();
  other->Script("/x", {Reply{}});
  server->Script("/x", {Reply{}});
  server->Script("/port", {httpserver::Redirect(302, other->URL() + "/x")});
  server->Script("/here", {httpserver::Redirect(302, "/x")});
  client.CredentialsToSameOriginOnly = true;
  for (const std::string path : {"/port", "/here"}) {
    auto req = newRequest("GET", server->URL() + path);
    req->Header.Set("Authorization", "Bearer t");
    auto resp = client.Do(req);
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    (void)(*resp)->Body->Close();
  }
  auto o = other->RequestsTo("/x");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_FALSE(o[0].HasHeader("Authorization"));
  auto x = server->RequestsTo("/x");
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].Header("Authorization"), "Bearer t");
}

TEST(SameOrigin, SchemeHostAndPortWithDefaults) {
  struct row {
    std::string a, b;
    bool same;
  };
  for (const auto& r : std::vector<row>{
           {"https://h.example/x", "https://H.example:443/y", true},
           {"http://h.example/x", "http://h.example:80", true},
           {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
           {"https://h.example", "http://h.example", false},
           {"https://h.example", "https://sub.h.example", false},
           {"https://h.example", "file:///etc/passwd", false},
       }) {
    auto a = url::Parse(r.a);
    auto b = url::Parse(r.b);
    ASSERT_TRUE(a.ok() && b.ok()) << r.a << " " << r.b;
    EXPECT_EQ(SameOrigin(*a, *b), r.same) << r.a << " " << r.b;
  }
}

TEST_F(HTTPTest, CredentialsNeverFollowARedirectFromHTTPSToHTTP) {
  auto secure = startServer(true);
  secure->Script("/down", {httpserver::Redirect(302, server->URL() + "/x")});
  server->Script("/x", {Reply{}});
  transport->RootCAFile = secure->CAFile();
  auto req = newRequest("GET", secure->URL() + "/down");
  req->Header.Set("Authorization", "Bearer secret");
  auto resp = client.Do(req);
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  (void)(*resp)->Body->Close();
  auto x = server->RequestsTo("/x");
  ASSERT_EQ(x.size(), 1u);
  EXPECT_FALSE(x[0].HasHeader("Authorization"));
}

TEST_F(HTTPTest, RefusedBeforeSending) {
  struct Case {
    std::string key, value, want;
  };
  const Case cases[] = {
      {"X-A", "a\r\nX-Injected: 1", "invalid header field value for \"X-A\""},
      {"X-A", "a\nb", "invalid header field value for \"X-A\""},
      {"Authorization", std::string("Bearer a\0b", 10), "invalid header field value for \"Authorization\""},
      {"Bad Name", "v", "invalid header field name \"Bad Name\""},
  };
  for (const auto& c : cases) {
    auto req = newRequest("GET", server->URL() + "/h");
    req->Header.Set(c.key, c.value);
    auto resp = client.Do(req);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().Text(), "Get \"" + server->URL() + "/h\": " + c.want);
  }
  auto ftp = client.Do(newRequest("GET", "ftp://127.0.0.1/x"));
  ASSERT_FALSE(ftp.ok());
  EXPECT_EQ(ftp.error().Text(), "Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\"");
  EXPECT_TRUE(server->Requests().empty());

  auto relative = client.Do(newRequest("GET", "/relative"));
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error().Text(), "Get \"/relative\": unsupported protocol scheme \"\"");
  auto noHost = client.Do(newRequest("GET", "http:///x"));
  ASSERT_FALSE(noHost.ok());
  EXPECT_EQ(noHost.error().Text(), "Get \"http:///x\": no Host in request URL");
  EXPECT_FALSE(NewRequestWithContext({}, "GET", "http://a b/").ok());
  EXPECT_FALSE(NewRequestWithContext({}, "GET", "http://x/\x7f").ok());
  EXPECT_EQ(NewRequestWithContext({}, "BAD METHOD", "http://x/").error().Text(), "invalid method \"BAD METHOD\"");
}

TEST_F(HTTPTest, PasswordsAreMaskedInErrors) {
  auto resp = client.Do(newRequest("GET", "ftp://user:secret@127.0.0.1/x"));
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().Text(), "Get \"ftp://user:***@127.0.0.1/x\": unsupported protocol scheme \"ftp\"");
}

TEST_F(HTTPTest, CancellingTheContextAbortsPromptly) {
  server->Script("/slow", {delayed(60s)});
  server->Script("/stall", {stalled("late", 60s)});

  auto c1 = context::WithCancel({});
  std::thread t([&] {
    std::this_thread::sleep_for(50ms);
    c1.cancel();
  });
  auto resp = client.Do(newRequest("GET", server->URL() + "/slow", nullptr, c1.ctx));
  t.join();
  ASSERT_FALSE(resp.ok());
  EXPECT_TRUE(errors::Is(resp.error(), context::Canceled)) << resp.error().Text();
  EXPECT_EQ(resp.error().Text(), "Get \"" + server->URL() + "/slow\": context canceled");

  auto c2 = context::WithCancel({});
  resp = client.Do(newRequest("GET", server->URL() + "/stall", nullptr, c2.ctx));
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  std::thread t2([&] {
    std::this_thread::sleep_for(50ms);
    c2.cancel();
  });
  errors::Error err;
  readAll(*(*resp)->Body, &err);
  t2.join();
  EXPECT_TRUE(errors::Is(err, context::Canceled)) << err.Text();
  (void)(*resp)->Body->Close();

  auto done = context::WithCancel({});
  done.cancel();
  resp = client.Do(newRequest("GET", server->URL() + "/slow", nullptr, done.ctx));
  ASSERT_FALSE(resp.ok());
  EXPECT_TRUE(errors::Is(resp.error(), context::Canceled));
}

TEST_F(HTTPTest, ClientTimeoutCoversHeadersAndBody) {
  server->Script("/slow", {delayed(60s)});
  server->Script("/stall", {stalled("late", 60s)});
  Client timed = client;
  timed.Timeout = 100ms;
  auto resp = timed.Do(newRequest("GET", server->URL() + "/slow"));
  ASSERT_FALSE(resp.ok());
  EXPECT_TRUE(errors::Is(resp.error(), context::DeadlineExceeded));
  EXPECT_EQ(resp.error().Text(), "Get \"" + server->URL() +
                                     "/slow\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");

  resp = timed.Do(newRequest("GET", server->URL() + "/stall"));
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  errors::Error err;
  readAll(*(*resp)->Body, &err);
  EXPECT_EQ(err.Text(), "context deadline exceeded (Client.Timeout or context cancellation while reading body)");
  (void)(*resp)->Body->Close();
}

TEST_F(HTTPTest, TransportFailures) {
  auto closed = startServer();
  std::string url = closed->URL() + "/x";
  closed->Stop();
  auto resp = client.Do(newRequest("GET", url));
  ASSERT_FALSE(resp.ok());
  EXPECT_NE(resp.error().Text().find("Get \"" + url + "\": "), std::string::npos);

  server->Script("/cut", {declared("short", 100)});
  resp = client.Do(newRequest("GET", server->URL() + "/cut"));
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  errors::Error err;
  EXPECT_EQ(readAll(*(*resp)->Body, &err), "short");
  EXPECT_FALSE(err.ok()) << "a body cut short must not read as complete";
  (void)(*resp)->Body->Close();
}

TEST(TLS, TrustsOnlyTheConfiguredRoots) {
  testutil::ScopedEnv certFile("SSL_CERT_FILE", std::nullopt);
  testutil::ScopedEnv certDir("SSL_CERT_DIR", std::nullopt);
  auto server = startServer(true);
  server->Script("/s", {body("secure")});
  auto transport = std::make_shared<Transport>();
  Client client;
  client.Transport = transport;

  auto resp = client.Do(newRequest("GET", server->URL() + "/s"));
  ASSERT_FALSE(resp.ok());
  EXPECT_NE(errors::As<CertificateError>(resp.error()), nullptr) << resp.error().Text();

  transport->RootCAFile = server->CAFile();
  for (const std::string& url : {server->URL() + "/s", "https://localhost:" + std::to_string(server->Port()) + "/s"}) {
    resp = client.Do(newRequest("GET", url));
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    EXPECT_EQ(readAll(*(*resp)->Body), "secure");
    (void)(*resp)->Body->Close();
  }
}

// A child process started with SSL_CERT_FILE (as the tests start the
// plugin) trusts that file; a CA file set on the transport still wins.
TEST(TLS, TrustStoreFromTheEnvironmentWithoutACAFile) {
  auto server = startServer(true);
  server->Script("/s", {body("secure")});
  auto other = startServer(true);
  testutil::ScopedEnv certDir("SSL_CERT_DIR", std::nullopt);
  testutil::ScopedEnv certFile("SSL_CERT_FILE", server->CAFile());
  auto transport = std::make_shared<Transport>();
  Client client;
  client.Transport = transport;

  auto resp = client.Do(newRequest("GET", server->URL() + "/s"));
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  EXPECT_EQ(readAll(*(*resp)->Body), "secure");
  (void)(*resp)->Body->Close();

  transport->RootCAFile = other->CAFile();
  resp = client.Do(newRequest("GET", server->URL() + "/s"));
  ASSERT_FALSE(resp.ok());
  EXPECT_NE(errors::As<CertificateError>(resp.error()), nullptr) << resp.error().Text();
}

// Names under "localhost" resolve to the loopback address inside the
// transport library, so nothing here leaves the machine.
TEST(Proxy, TakenFromTheEnvironmentButNeverForLoopback) {
  auto proxy = startServer();
  proxy->Script("/direct", {body("via proxy")});
  auto target = startServer();
  target->Script("/direct", {body("direct")});
  const std::string named = "http://service.localhost:" + std::to_string(target->Port()) + "/direct";
  testutil::ScopedEnv httpProxy("HTTP_PROXY", proxy->URL());
  testutil::ScopedEnv noUpper("NO_PROXY", std::nullopt);
  testutil::ScopedEnv noLower("no_proxy", std::nullopt);
  testutil::ScopedEnv lowerProxy("http_proxy", std::nullopt);
  testutil::ScopedEnv cgi("REQUEST_METHOD", std::nullopt);
  auto transport = std::make_shared<Transport>();
  transport->ProxyFromEnvironment = true;
  Client client;
  client.Transport = transport;
  auto get = [&](const std::string& url) {
    auto resp = client.Do(newRequest("GET", url));
    EXPECT_TRUE(resp.ok()) << resp.error().Text();
    if (!resp.ok()) return std::string();
    std::string out = readAll(*(*resp)->Body);
    (void)(*resp)->Body->Close();
    return out;
  };

  EXPECT_EQ(get(named), "via proxy");
  auto got = proxy->Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, named);

  EXPECT_EQ(get(target->URL() + "/direct"), "direct");
  EXPECT_EQ(get("http://localhost:" + std::to_string(target->Port()) + "/direct"), "direct");

  {
    testutil::ScopedEnv skip("NO_PROXY", "service.localhost");
    EXPECT_EQ(get(named), "direct");
    EXPECT_EQ(proxy->Requests().size(), 1u);
  }

  // In a CGI process HTTP_PROXY may be a request's header: only http_proxy counts.
  {
    testutil::ScopedEnv inCGI("REQUEST_METHOD", "GET");
    EXPECT_EQ(get(named), "direct");
    testutil::ScopedEnv lower("http_proxy", proxy->URL());
    EXPECT_EQ(get(named), "via proxy");
    EXPECT_EQ(proxy->Requests().size(), 2u);
  }

  testutil::ScopedEnv noUpperProxy("HTTP_PROXY", std::nullopt);
  transport->ProxyFromEnvironment = false;
  testutil::ScopedEnv lower("http_proxy", proxy->URL());
  EXPECT_EQ(get(named), "direct");
  EXPECT_EQ(proxy->Requests().size(), 2u);
}

TEST(Header, CanonicalKeys) {
  EXPECT_EQ(CanonicalHeaderKey("content-type"), "Content-Type");
  EXPECT_EQ(CanonicalHeaderKey("WWW-AUTHENTICATE"), "Www-Authenticate");
  EXPECT_EQ(CanonicalHeaderKey("bad key"), "bad key");
  Header h;
  h.Add("accept", "a");
  h.Add("ACCEPT", "b");
  EXPECT_EQ(h.Values("Accept"), (std::vector<std::string>{"a", "b"}));
  h.Set("accept", "");
  EXPECT_TRUE(h.Has("Accept"));
  EXPECT_EQ(h.Get("Accept"), "");
  h.Del("Accept");
  EXPECT_FALSE(h.Has("accept"));
}

TEST(MediaType, ParsesTypesAndParameters) {
  struct Case {
    std::string in, type;
    std::map<std::string, std::string> params;
  };
  const Case ok[] = {
      {"application/json", "application/json", {}},
      {"Application/JSON; Charset=UTF-8", "application/json", {{"charset", "UTF-8"}}},
      {"  text/plain ;charset=\"utf 8\" ; q = 1 ;", "text/plain", {{"charset", "utf 8"}, {"q", "1"}}},
      {"text/plain; x=\"a\\\"b\"", "text/plain", {{"x", "a\"b"}}},
      {"json", "json", {}},
  };
  for (const auto& c : ok) {
    auto mt = ParseMediaType(c.in);
    ASSERT_TRUE(mt.ok()) << c.in << ": " << mt.error().Text();
    EXPECT_EQ(mt->Type, c.type) << c.in;
    EXPECT_EQ(mt->Params, c.params) << c.in;
  }
  for (const char* bad : {"", "  ", "; charset=utf-8", "application/", "/json", "application json",
                          "application/json; charset", "application/json; charset=\"open", "text/plain; a=1; A=2",
                          "text/plain; a=1 b=2"}) {
    EXPECT_FALSE(ParseMediaType(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace http
