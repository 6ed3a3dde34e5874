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

}  // namespace zvetest
