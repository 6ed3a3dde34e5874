/*
 * Checks the exact name on two Linux builds and, on every build, that no "x86_64" slips in.
 */
#include "internal/platforms/platforms.h"

#include <gtest/gtest.h>

namespace {

TEST(Platforms, CurrentUsesTheEngineNamesOfThisBuild) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(platforms::CurrentPlatform(), "linux_amd64");
#elif defined(__linux__) && defined(__aarch64__)
  EXPECT_EQ(platforms::CurrentPlatform(), "linux_arm64");
#endif
  EXPECT_EQ(platforms::CurrentPlatform().find("x86_64"), std::string::npos);
}

TEST(Platforms, DefaultsAreAlwaysThreeEvenWhenTheCurrentRepeats) {
  auto d = platforms::DefaultPlatforms();
  // ASSERT, not EXPECT, because the indexing below needs all three entries to exist.
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], "linux_amd64");
  EXPECT_EQ(d[1], "linux_arm64");
  EXPECT_EQ(d[2], platforms::CurrentPlatform());
}

}  // namespace
