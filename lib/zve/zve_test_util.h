// The fixture of the client's tests: a fake service, a fake clock and a
// seeded random source, and the process environment cleared of the
// client's variables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "lib/zve/zve.h"
#include "platform/timing/fake.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/env.h"

namespace zvetest {

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = fakezve::Service::Start({.token = "T"});
    ASSERT_TRUE(s.ok()) << s.error().Text();
    svc = std::move(*s);
  }

  // A config for the fake, on the fake clock and random source.
  zve::Config config() {
    zve::Config c;
    c.Address = svc->URL();
    c.Token = "T";
    c.Clock = &clock;
    c.Random = &random;
    return c;
  }

  std::shared_ptr<zve::Client> client(zve::Config c) {
    auto made = zve::NewClient({}, &c);
    EXPECT_TRUE(made.ok()) << made.error().Text();
    return made.ok() ? *made : nullptr;
  }
  std::shared_ptr<zve::Client> client() { return client(config()); }

  // Runs f on a thread of its own and advances the clock in steps of step
  // while f is still running, so retry waits pass without real time.
  template <class F>
  void runAdvancing(F f, timing::Duration step) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      f();
      done = true;
    });
    while (!done.load()) {
      if (clock.Waiters() > 0) clock.Advance(step);
      std::this_thread::yield();
    }
    t.join();
  }

  testutil::ScopedEnv noAddress{"ZVE_ADDRESS", std::nullopt};
  testutil::ScopedEnv noToken{"ZVE_TOKEN", std::nullopt};
  testutil::ScopedEnv noHostname{"ZVE_HOSTNAME", std::nullopt};
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  timing::FakeRandom random{1};
  std::unique_ptr<fakezve::Service> svc;
};

// The fixture of the service tests: a client on the fake whose probe is
// forgotten, with table checks of what one call sent.
class ServiceTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    fakezve::Ping ping;
    ping.headers.clear();  // unlimited: the limiter plays no part here
    svc->SetPing(ping);
    zc = client();
    ASSERT_NE(zc, nullptr);
    svc->ClearRequests();
  }

  // Answers route ("METHOD /api/v2/...", the raw path) with reply.
  void answer(const std::string& route, fakezve::Reply reply) {
    svc->Handle(route, [reply](const fakezve::Request&) { return reply; });
  }

  // One row of an operation table: the call sent exactly one request, with
  // this method and raw target (under "/api/v2/"), and a body equal to body
  // as parsed JSON (empty: no body).
  void expectSent(const std::string& what, const std::string& method, const std::string& target,
                  const std::string& body = "") {
    auto reqs = svc->Requests();
    svc->ClearRequests();
    ASSERT_EQ(reqs.size(), 1u) << what;
    EXPECT_EQ(reqs[0].method, method) << what;
    EXPECT_EQ(reqs[0].target, "/api/v2/" + target) << what;
    if (body.empty()) {
      EXPECT_EQ(reqs[0].body, "") << what;
      return;
    }
    auto got = json::Parse(reqs[0].body);
    auto want = json::Parse(body);
    ASSERT_TRUE(got.ok()) << what << ": " << reqs[0].body;
    ASSERT_TRUE(want.ok()) << what << ": " << body;
    EXPECT_TRUE(*got == *want) << what << ": " << reqs[0].body;
  }

  // A refusal: err has this text and nothing was sent.
  void expectRefused(const std::string& what, const errors::Error& err, const std::string& message) {
    EXPECT_EQ(err.ok() ? std::string("<ok>") : err.Text(), message) << what;
    EXPECT_TRUE(svc->Requests().empty()) << what;
    svc->ClearRequests();
  }

  std::shared_ptr<zve::Client> zc;
};

}  // namespace zvetest
