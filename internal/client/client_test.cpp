#include "internal/client/client.h"

#include <gtest/gtest.h>

namespace {

TEST(NewZVEClient, WithoutTokenEveryOperationNeedsOne) {
  auto c = client::NewZVEClient("https://svc.example", "svc.example", "");
  ASSERT_TRUE(c.ok());
  auto zve = std::dynamic_pointer_cast<client::ZVEClient>(*c);
  ASSERT_NE(zve, nullptr);
  EXPECT_EQ(zve->DisplayHostname(), "svc.example");
  EXPECT_FALSE(zve->HasToken());
  EXPECT_EQ(zve->RequireAPI(), client::ErrTokenNotSet());
  EXPECT_EQ(zve->RequireAPI().Text(),
            "The QCP Zorvath API token is not set. Please set the ZV_STACKS_TOKEN environment variable or run "
            "`zorvath login`");
}

TEST(NewZVEClient, WithTokenFailsUntilTheAPIClientExists) {
  auto c = client::NewZVEClient("", "", "secret-token");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().Text().find("secret-token"), std::string::npos);
  EXPECT_NE(c.error().Text().find("not part of this build"), std::string::npos);
}

}  // namespace
