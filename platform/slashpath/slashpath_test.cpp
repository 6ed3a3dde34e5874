/*
 * Checks the lexical path functions against tables of inputs and expected results. Each row
 * streams its input into the assertion, so a failure inside a loop names the row it came from. The
 * Rel test also ties three functions together: whatever Rel returns, joined back to the base, must
 * equal the cleaned target. Dir and Base are run on the same inputs to show how they split one
 * path.
 */
#include "platform/slashpath/slashpath.h"

#include <gtest/gtest.h>

namespace {

// In "a/b/../../../c" the first two ".." use up b and a and the third has nothing left to drop, so
// it stays: "../c". At the root there is nothing above, so "/.." is "/".
TEST(Clean, Table) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "."},          {".", "."},           {"./", "."},          {"a/b", "a/b"},
      {"a//b", "a/b"},    {"a/./b", "a/b"},     {"a/b/", "a/b"},      {"a/../b", "b"},
      {"a/..", "."},      {"..", ".."},         {"../..", "../.."},   {"a/../..", ".."},
      {"../a/../b", "../b"}, {"/..", "/"},      {"/../a", "/a"},      {"/", "/"},
      {"//a//", "/a"},    {"./../a", "../a"},   {"a/b/../../../c", "../c"},
  };
  for (const auto& c : cases) EXPECT_EQ(slashpath::Clean(c.in), c.want) << c.in;
}

TEST(Join, SkipsEmptyElements) {
  EXPECT_EQ(slashpath::Join({"a/b", "../c"}), "a/c");
  EXPECT_EQ(slashpath::Join({"", "x"}), "x");
  // Join must notice that nothing is left before it cleans, since Clean("") would give ".".
  EXPECT_EQ(slashpath::Join({"", ""}), "");
  EXPECT_EQ(slashpath::Join({"./a", "./"}), "a");
  EXPECT_EQ(slashpath::Join(std::vector<std::string>{"a", "", "b/"}), "a/b");
}

TEST(SplitAll, KeepsEmptyElements) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(slashpath::SplitAll(""), V{""});
  EXPECT_EQ(slashpath::SplitAll("a"), V{"a"});
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(slashpath::SplitAll("a//b/"), (V{"a", "", "b", ""}));
  EXPECT_EQ(slashpath::SplitAll("/a"), (V{"", "a"}));
}

// An empty want can mark an error because equal paths give ".", not an empty text. From "a/b" to
// "a/c" is one step up out of b and one down: "../c".
TEST(Rel, Table) {
  struct Case {
    std::string base, target, want;  // want empty: an error
  } cases[] = {
      {"a/b", "a/b", "."},      {"a", "a/b/c", "b/c"},   {"a/b", "a/c", "../c"},
      {"a", "../x", "../../x"}, {"/a", "/b/c", "../b/c"}, {".", "a", "a"},
      {"..", "../x", "x"},      {"/a", "b", ""},          {"../a", "b", ""},
  };
  for (const auto& c : cases) {
    auto r = slashpath::Rel(c.base, c.target);
    if (c.want.empty()) {
      EXPECT_FALSE(r.ok()) << c.base << " " << c.target;
      continue;
    }
    // ASSERT ends the test here, because *r below needs a result that holds a value.
    ASSERT_TRUE(r.ok()) << c.base << " " << c.target << ": " << r.error().Text();
    EXPECT_EQ(*r, c.want) << c.base << " " << c.target;
    EXPECT_EQ(slashpath::Join({c.base, *r}), slashpath::Clean(c.target));
  }
  EXPECT_EQ(slashpath::Rel("/a", "b").error().Text(), "can't make b relative to /a");
}

}  // namespace

namespace {

// In "a//b/" Dir cuts at the trailing slash and cleans "a//b" to "a/b", while Base removes that
// slash first and gives "b"; the two results do not join back to the input.
TEST(SlashPath, DirAndBaseSplitAtTheLastSlash) {
  struct {
    std::string path, dir, base;
  } cases[] = {
      {"a/b/c.zv", "a/b", "c.zv"}, {"c.zv", ".", "c.zv"}, {"/c.zv", "/", "c.zv"}, {"a//b/", "a/b", "b"},
      {"", ".", "."},              {"/", "/", "/"},        {"./x", ".", "x"},      {"a/../b", ".", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slashpath::Dir(c.path), c.dir) << c.path;
    EXPECT_EQ(slashpath::Base(c.path), c.base) << c.path;
  }
}

}  // namespace
