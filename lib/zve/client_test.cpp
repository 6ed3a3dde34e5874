/*
 * Tests how a client is built and what its probe does, against a fake service that records each
 * request. The fixture supplies the service, a config pointing at it and a clock moved by hand.
 * Most cases change one setting, build the client and then look at the recorded pings or the
 * client's accessors. Failures are checked by their exact text or by the kind of error.
 */
#include <gmock/gmock.h>

#include "lib/zve/zve_test_util.h"
#include "platform/http/http.h"

namespace {

using ::testing::HasSubstr;
using zve::testutil::ClientTest;

TEST_F(ClientTest, TheAddressPathIsReplacedByTheBasePaths) {
  zve::Config c = config();
  // The prefix must vanish from both bases, since BasePath and RegistryBasePath replace the
  // address's own path.
  c.Address = svc->URL() + "/some/prefix";
  auto zc = client(c);
  ASSERT_NE(zc, nullptr);
  EXPECT_EQ(zc->BaseURL().String(), svc->URL() + "/api/v2/");
  EXPECT_EQ(zc->BaseRegistryURL().String(), svc->URL() + "/api/registry/");
  // A copy changes nothing in the client.
  url::URL copy = zc->BaseURL();
  copy.Path = "/elsewhere/";
  EXPECT_EQ(zc->BaseURL().Path, "/api/v2/");

  auto pings = svc->RequestsTo("/api/v2/ping");
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].method, "GET");
  EXPECT_EQ(pings[0].Header("Authorization"), "Bearer T");
  EXPECT_EQ(pings[0].Header("Accept"), "application/vnd.api+json");
  EXPECT_EQ(pings[0].Header("User-Agent"), "go-zve");
}

TEST_F(ClientTest, ABasePathWithoutTheSlashGetsOne) {
  zve::Config c = config();
  c.BasePath = "/api/v2";
  c.RegistryBasePath = "/reg";
  auto zc = client(c);
  ASSERT_NE(zc, nullptr);
  EXPECT_EQ(zc->BaseURL().Path, "/api/v2/");
  EXPECT_EQ(zc->BaseRegistryURL().Path, "/reg/");
  // Without the added slash the probe would have gone to "/api/ping".
  EXPECT_EQ(svc->RequestsTo("/api/v2/ping").size(), 1u);
}

TEST_F(ClientTest, DefaultsComeFromTheEnvironment) {
  // Holds only while neither ZVE_ADDRESS nor ZVE_HOSTNAME is set in the test's environment.
  EXPECT_EQ(zve::DefaultConfig().Address, "https://app.zorvath.invalid");
  {
    testutil::ScopedEnv host("ZVE_HOSTNAME", "zv.example.com");
    EXPECT_EQ(zve::DefaultConfig().Address, "https://zv.example.com");
    // Both variables are set at this point, which shows that the address wins over the host name.
    testutil::ScopedEnv address("ZVE_ADDRESS", "https://other.example.com");
    EXPECT_EQ(zve::DefaultConfig().Address, "https://other.example.com");
  }
  zve::Config d = zve::DefaultConfig();
  EXPECT_EQ(d.BasePath, "/api/v2/");
  EXPECT_EQ(d.RegistryBasePath, "/api/registry/");
  EXPECT_EQ(d.Headers.Values("User-Agent"), std::vector<std::string>{"go-zve"});
  EXPECT_NE(d.HTTPClient, nullptr);
  EXPECT_FALSE(d.RetryServerErrors);

  // The address and the token of the environment reach the probe.
  testutil::ScopedEnv address("ZVE_ADDRESS", svc->URL());
  testutil::ScopedEnv token("ZVE_TOKEN", "T");
  // A null config, so address and token can only have come from the environment.
  auto zc = zve::NewClient({}, nullptr);
  ASSERT_TRUE(zc.ok()) << zc.error().Text();
  EXPECT_EQ(svc->RequestsTo("/api/v2/ping").at(0).Header("Authorization"), "Bearer T");
}

TEST_F(ClientTest, TheConfiguredTokenWinsOverTheEnvironment) {
  testutil::ScopedEnv token("ZVE_TOKEN", "from-env");
  ASSERT_NE(client(), nullptr);
  EXPECT_EQ(svc->RequestsTo("/api/v2/ping").at(0).Header("Authorization"), "Bearer T");
}

TEST_F(ClientTest, FailuresBeforeAnythingIsSent) {
  struct Case {
    std::string address, token, want;
  };
  const Case cases[] = {
      {svc->URL(), "", "missing API token"},
      {"http://[::1", "T", "invalid address: parse \"http://[::1\": missing ']' in host"},
      // The address is parsed first.
      {"http://[::1", "", "invalid address: parse \"http://[::1\": missing ']' in host"},
      {"http://zv.example.com", "T", "invalid address: plain http is only allowed to a loopback host"},
      {"http://127.example.com", "T", "invalid address: plain http is only allowed to a loopback host"},
  };
  for (const auto& tc : cases) {
    zve::Config c = config();
    c.Address = tc.address;
    c.Token = tc.token;
    auto zc = zve::NewClient({}, &c);
    ASSERT_FALSE(zc.ok()) << tc.address;
    EXPECT_EQ(zc.error().Text(), tc.want);
  }
  // Covers all the cases above: each one failed before the probe.
  EXPECT_TRUE(svc->Requests().empty());
}

TEST_F(ClientTest, CallerHeadersLieOverTheDefaults) {
  zve::Config c = config();
  c.Headers.Set("User-Agent", "mine");
  c.Headers.Set("X-Extra", "1");
  ASSERT_NE(client(c), nullptr);
  auto ping = svc->RequestsTo("/api/v2/ping").at(0);
  EXPECT_EQ(ping.Header("User-Agent"), "mine");
  // A count of one shows that the default value was replaced, not joined by a second.
  EXPECT_EQ(ping.HeaderCount("User-Agent"), 1u);
  EXPECT_EQ(ping.Header("X-Extra"), "1");
}

TEST_F(ClientTest, TheLimiterIsSizedFromTheProbe) {
  struct Case {
    std::optional<std::string> limit;
    double rate;
    int burst;
  };
  // Expected values follow 0.66 and 0.33 times the limit: 30 gives 19.8 and 9.9, cut to 9; 3 gives
  // 1.98 and 0.99, cut to 0 and raised to 1.
  const Case cases[] = {
      {"30", 19.8, 9},           {"100", 66, 33},
      {"3", 1.98, 1},            // small limits still send: the burst is at least 1
      {std::nullopt, ratelimit::Inf, 0}, {"", ratelimit::Inf, 0},      {"abc", ratelimit::Inf, 0},
      {"0", ratelimit::Inf, 0},  {"-5", ratelimit::Inf, 0},            {"NaN", ratelimit::Inf, 0},
      {"1e999", ratelimit::Inf, 0},
      // Decimal only: no hexadecimal, nothing after the number.
      {"0x10", ratelimit::Inf, 0}, {"0X1p4", ratelimit::Inf, 0}, {"30 per second", ratelimit::Inf, 0},
      {"inf", ratelimit::Inf, 0},  {"+30", 19.8, 9},             {"3e1", 19.8, 9},
  };
  for (const auto& tc : cases) {
    fakezve::Ping ping;
    // The fake's usual headers include a limit, so they are cleared; otherwise the absent case
    // would not be absent.
    ping.headers.clear();
    if (tc.limit) ping.headers.emplace_back("X-RateLimit-Limit", *tc.limit);
    svc->SetPing(ping);
    auto zc = client();
    ASSERT_NE(zc, nullptr);
    EXPECT_DOUBLE_EQ(zc->limiter()->Rate(), tc.rate) << tc.limit.value_or("(absent)");
    EXPECT_EQ(zc->limiter()->Burst(), tc.burst) << tc.limit.value_or("(absent)");
  }
}

TEST_F(ClientTest, NineAtOnceThenPacedAtTheRate) {
  auto zc = client();  // the fake announces 30
  ASSERT_NE(zc, nullptr);
  // The clock stands still, so no token is refilled and all nine must come out of the burst.
  for (int i = 0; i < 9; i++) ASSERT_TRUE(zc->limiter()->Wait({}).ok());
  EXPECT_EQ(clock.Waiters(), 0u);
  std::thread tenth([&] { EXPECT_TRUE(zc->limiter()->Wait({}).ok()); });
  // Advancing before the thread waits would refill the token early, and the tenth call would pass
  // without ever having been held back.
  clock.BlockUntilWaiters(1);
  clock.Advance(std::chrono::milliseconds(51));  // one token: 1/19.8 s
  tenth.join();
}

TEST_F(ClientTest, TheProbeRemembersTheServiceAndIsSentOnce) {
  for (int status : {200, 401, 404, 500}) {
    fakezve::Ping ping;
    ping.status = status;
    svc->SetPing(ping);
    // Clears the pings of the round before, so that the count of one below belongs to this status
    // alone.
    svc->ClearRequests();
    auto zc = client();
    ASSERT_NE(zc, nullptr) << status;
    EXPECT_EQ(svc->RequestsTo("/api/v2/ping").size(), 1u) << "not retried: " << status;
    EXPECT_EQ(zc->RemoteAPIVersion(), "2.6");
    EXPECT_EQ(zc->RemoteZVEVersion(), "v202412-1");
    EXPECT_EQ(zc->RemoteZVENumericVersion(), "812");
    EXPECT_EQ(zc->AppName(), "QCP Zorvath");
    EXPECT_TRUE(zc->IsCloud());
    EXPECT_FALSE(zc->IsEnterprise());
  }
  zve::Config wrong = config();
  wrong.Token = "wrong";  // a wrong token shows only at the first real request
  EXPECT_NE(client(wrong), nullptr);

  // An answer without headers still gives a client: the name is empty, and the client then counts
  // as enterprise, not cloud.
  svc->SetPing(fakezve::Ping{.status = 200, .headers = {}});
  auto bare = client();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->AppName(), "");
  EXPECT_FALSE(bare->IsCloud());
  EXPECT_TRUE(bare->IsEnterprise());
  bare->SetFakeRemoteAPIVersion("9.9");
  EXPECT_EQ(bare->RemoteAPIVersion(), "9.9");
}

TEST_F(ClientTest, AProbeWithoutAnswerGivesTheTransportsError) {
  zve::Config c = config();
  // The address is kept because the service object is about to be destroyed and the expected text
  // needs it.
  const std::string closed = c.Address;
  svc.reset();  // nobody listens there now
  auto zc = zve::NewClient({}, &c);
  ASSERT_FALSE(zc.ok());
  EXPECT_NE(errors::As<http::URLError>(zc.error()), nullptr) << "unwrapped";
  EXPECT_THAT(zc.error().Text(), HasSubstr("Get \"" + closed + "/api/v2/ping\""));
}

TEST_F(ClientTest, TheProbeEndsWithTheCallersContext) {
  // The service would never answer, so only the context can end the call. It is cancelled
  // beforehand, which spares the test any waiting.
  svc->Script("/api/v2/ping", {fakezve::NoAnswer()});
  auto [ctx, cancel] = context::WithCancel({});
  cancel();
  zve::Config c = config();
  auto zc = zve::NewClient(ctx, &c);
  ASSERT_FALSE(zc.ok());
  EXPECT_TRUE(errors::Is(zc.error(), context::Canceled)) << zc.error().Text();
}

}  // namespace
