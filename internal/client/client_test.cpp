#include "internal/client/client.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/fakezve/fakezve.h"
#include "tests/testutil/env.h"

namespace {

TEST(NewZVEClient, WithoutTokenEveryOperationNeedsOne) {
  auto c = client::NewZVEClient({}, "https://svc.example", "svc.example", "");
  ASSERT_TRUE(c.ok());
  auto zve = std::dynamic_pointer_cast<client::ZVEClient>(*c);
  ASSERT_NE(zve, nullptr);
  EXPECT_EQ(zve->DisplayHostname(), "");
  EXPECT_FALSE(zve->HasToken());
  EXPECT_EQ(zve->API(), nullptr);
  EXPECT_EQ(zve->RequireAPI(), client::ErrTokenNotSet());
  EXPECT_EQ(zve->RequireAPI().Text(),
            "The QCP Zorvath API token is not set. Please set the ZV_STACKS_TOKEN environment variable or run "
            "`zorvath login`");
}

TEST(NewZVEClient, WithTokenProbesTheService) {
  testutil::ScopedEnv noAddress("ZVE_ADDRESS", std::nullopt);
  auto svc = fakezve::Service::Start({.token = "secret-token"});
  ASSERT_TRUE(svc.ok());
  auto c = client::NewZVEClient({}, (*svc)->URL(), "svc.example", "secret-token");
  ASSERT_TRUE(c.ok()) << c.error().Text();
  auto zve = std::dynamic_pointer_cast<client::ZVEClient>(*c);
  ASSERT_NE(zve->API(), nullptr);
  EXPECT_TRUE(zve->RequireAPI().ok());
  EXPECT_EQ(zve->DisplayHostname(), "svc.example");
  auto pings = (*svc)->RequestsTo("/api/v2/ping");
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].Header("Authorization"), "Bearer secret-token");
}

TEST(NewZVEClient, AFailedProbeIsTheError) {
  testutil::ScopedEnv noAddress("ZVE_ADDRESS", std::nullopt);
  auto c = client::NewZVEClient({}, "http://zv.example.com", "", "secret-token");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().Text(), "invalid address: plain http is only allowed to a loopback host");
}

}  // namespace
