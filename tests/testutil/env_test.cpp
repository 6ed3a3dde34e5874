#include "tests/testutil/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testutil {
namespace {

std::optional<std::string> get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(ScopedEnv, RestoresAValueAndAnAbsence) {
  ::unsetenv("ZV_TESTUTIL_A");
  ::setenv("ZV_TESTUTIL_B", "before", 1);
  {
    ScopedEnv a("ZV_TESTUTIL_A", "set");
    ScopedEnv b("ZV_TESTUTIL_B", std::nullopt);
    EXPECT_EQ(get("ZV_TESTUTIL_A"), "set");
    EXPECT_EQ(get("ZV_TESTUTIL_B"), std::nullopt);
    {
      ScopedEnv inner("ZV_TESTUTIL_A", "");  // empty is a value, not an absence
      EXPECT_EQ(get("ZV_TESTUTIL_A"), "");
    }
    EXPECT_EQ(get("ZV_TESTUTIL_A"), "set");
  }
  EXPECT_EQ(get("ZV_TESTUTIL_A"), std::nullopt);
  EXPECT_EQ(get("ZV_TESTUTIL_B"), "before");
  ::unsetenv("ZV_TESTUTIL_B");
}

// A failing ASSERT returns from the test body early; the guard still restores.
void setAndLeaveEarly(bool leave) {
  ScopedEnv e("ZV_TESTUTIL_C", "inside");
  if (leave) return;
  ADD_FAILURE() << "not reached";
}

TEST(ScopedEnv, RestoresOnAnEarlyReturn) {
  ::unsetenv("ZV_TESTUTIL_C");
  setAndLeaveEarly(true);
  EXPECT_EQ(get("ZV_TESTUTIL_C"), std::nullopt);
}

}  // namespace
}  // namespace testutil
