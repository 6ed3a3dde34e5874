/*
 * Checks IsIgnored against names on both sides of its exact and substring rules.
 */
#include "internal/migrate/files/files.h"

#include <gtest/gtest.h>

namespace files {
namespace {

TEST(IsIgnored, ToolDirectoriesStateAndVariableFilesOnly) {
  struct Case {
    const char* name;
    bool ignored;
  };
  // ".gitignore" and ".zorvath.lock.vexl" only begin with an ignored name, while
  // "old.zvstate.backup" matches with its marker in the middle.
  const Case cases[] = {
      {".git", true},
      {".zorvath", true},
      {"prod.zvvars", true},
      {"old.zvstate.backup", true},
      {"x.zvvars.json", true},
      {"zorvath.zvstate", true},
      // Only the exact names: a file beside them is copied.
      {".gitignore", false},
      {".zorvath.lock.vexl", false},
      {"zorvath", false},
      {"main.zv", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIgnored(c.name), c.ignored) << c.name;
}

}  // namespace
}  // namespace files
