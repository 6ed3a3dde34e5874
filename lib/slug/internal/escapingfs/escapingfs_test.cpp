/*
 * Checks containment answers over a table of root and target pairs, then the error for a pair that
 * has no relative path.
 */
#include "lib/slug/internal/escapingfs/escapingfs.h"

#include <gtest/gtest.h>

namespace escapingfs {
namespace {

TEST(TargetWithinRoot, Table) {
  struct Case {
    const char* root;
    const char* target;
    bool want;
  };
  // "/ab" guards against plain prefix comparison with "/a", and "/a/..b" against taking a name
  // that merely starts with two dots for a parent step.
  const Case cases[] = {
      {"/a", "/a", true},         {"/a", "/a/b", true},     {"/a", "/a/b/../c", true}, {"/a/", "/a/b", true},
      {"/a", "/ab", false},       {"/a", "/a/../b", false}, {"/a", "", false},         {"", "/a", false},
      {"/a/b", "/a", false},      {"a", "a/b", true},       {"a", "b", false},         {"/", "/x/y", true},
      {"/a", "/a/..b", true},
  };
  for (const auto& c : cases) {
    auto got = TargetWithinRoot(c.root, c.target);
    ASSERT_TRUE(got.ok()) << c.root << " " << c.target << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.root << " " << c.target;
  }
}

TEST(TargetWithinRoot, NoRelativePathIsAnError) {
  auto got = TargetWithinRoot("/a", "b");
  ASSERT_FALSE(got.ok());
  // Only the prefix is compared, leaving the wrapped error's wording free.
  EXPECT_TRUE(got.error().Text().starts_with("couldn't find relative path: ")) << got.error().Text();
}

}  // namespace
}  // namespace escapingfs
