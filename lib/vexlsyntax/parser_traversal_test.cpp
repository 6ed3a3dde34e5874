// Static traversals through ParseTraversalAbs.
#include <gtest/gtest.h>

#include <string>

#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "lib/vexlsyntax/parser_test_util.h"

namespace vexlsyntax {
namespace {

using testutil::diagString;
using testutil::rng;

ParseTraversalResult parseTrav(const std::string& src) {
  return ParseTraversalAbs(src, "t.vexl", vexl::Pos{1, 1, 0});
}

// For a failing source, steps holds what was read before the error, so an empty string there means
// that not even the root name was accepted.
struct TravCase {
  const char* src;
  const char* steps;  // TraversalString of the result
  const char* diags;  // diagString of the diagnostics
};

class TraversalTable : public ::testing::TestWithParam<TravCase> {};

TEST_P(TraversalTable, Parses) {
  const TravCase& c = GetParam();
  auto res = parseTrav(c.src);
  EXPECT_EQ(TraversalString(res.Traversal), c.steps) << c.src;
  EXPECT_EQ(diagString(res.Diags), c.diags) << c.src;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraversalTable,
    ::testing::Values(TravCase{"a", "a", ""}, TravCase{"a.b.c", "a.b.c", ""}, TravCase{"a\n.b\n.c", "a.b.c", ""},
                      TravCase{"a[0]", "a[0]", ""}, TravCase{"a[\"b\"]", "a[\"b\"]", ""},
                      TravCase{"a[0][\"x\"].y", "a[0][\"x\"].y", ""},
                      TravCase{"a.*", "a", "Attribute name required@1,3-1,4/1,1-1,4"},
                      TravCase{"a[*]", "a", "Attribute name required@1,3-1,4/1,1-1,4"},
                      TravCase{"a.b.1", "a.b", "Attribute name required@1,5-1,6/1,1-1,6"},
                      TravCase{"a[b]", "a", "Index value required@1,3-1,4/1,1-1,4"},
                      TravCase{"a[-1]", "a", "Index value required@1,3-1,4/1,1-1,4"},
                      TravCase{"a[0", "a[0]", "Unclosed index brackets@1,4-1,4/1,2-1,4"},
                      TravCase{"a[0 1].b", "a[0]", "Unclosed index brackets@1,5-1,6/1,2-1,6"},
                      TravCase{"a b", "a", "Invalid character@1,3-1,4/1,1-1,4"},
                      TravCase{"a.b[0](x)", "a.b[0]", "Invalid character@1,7-1,8/1,1-1,8"},
                      TravCase{"", "", "Variable name required@1,1-1,1"},
                      TravCase{"1.a", "", "Variable name required@1,1-1,2"},
                      TravCase{"\"a\".b", "", "Variable name required@1,1-1,2"},
                      TravCase{"a[\"x${y}\"]", "a[\"x${ ... }\"]", "Invalid string literal@1,5-1,7/1,3-1,7"},
                      TravCase{"a[1e5e5].b", "a[?number]", "Invalid number literal@1,3-1,8"}));

TEST(ParseTraversalAbs, StepsAndRanges) {
  auto res = parseTrav("a[0][\"x\"].y");
  ASSERT_TRUE(res.Diags.empty()) << diagString(res.Diags);
  // Stops the test before the fixed indexes 0 to 3 below could run past the end.
  ASSERT_EQ(res.Traversal.size(), 4u);
  EXPECT_NE(dynamic_cast<const vexl::TraverseRoot*>(res.Traversal[0].get()), nullptr);
  const auto* num = dynamic_cast<const vexl::TraverseIndex*>(res.Traversal[1].get());
  ASSERT_NE(num, nullptr);
  EXPECT_EQ(num->Key.type(), dynval::NumberType());
  // Each step's range includes its own punctuation, so neighbours touch: [0] is 2 to 5, ["x"] is 5
  // to 10 and .y is 10 to 12.
  EXPECT_EQ(rng(num->SrcRange), "1,2-1,5");
  const auto* str = dynamic_cast<const vexl::TraverseIndex*>(res.Traversal[2].get());
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->Key.AsString(), "x");
  EXPECT_EQ(rng(str->SrcRange), "1,5-1,10");
  const auto* attr = dynamic_cast<const vexl::TraverseAttr*>(res.Traversal[3].get());
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(rng(attr->SrcRange), "1,10-1,12");

  res = parseTrav("a.*");
  EXPECT_EQ(res.Diags[0]->Detail, "Splat expressions (.*) may not be used here.");
  res = parseTrav("a[*]");
  EXPECT_EQ(res.Diags[0]->Detail, "Splat expressions ([*]) may not be used here.");
  // The token after the dot is the end of input here, which takes the same path as any other token
  // that is not a name.
  res = parseTrav("a.");
  EXPECT_EQ(res.Diags[0]->Detail, "Dot must be followed by attribute name.");
}

TEST(ParseTraversalAbs, StringKeysAreNormalised) {
  auto res = parseTrav("a[\"e\xCC\x81\"]");  // e and a combining acute accent
  ASSERT_TRUE(res.Diags.empty()) << diagString(res.Diags);
  const auto* idx = dynamic_cast<const vexl::TraverseIndex*>(res.Traversal.at(1).get());
  ASSERT_NE(idx, nullptr);
  // The letter and the accent, three bytes in the source, become the single composed character of
  // two bytes. Keys written either way therefore compare equal.
  EXPECT_EQ(idx->Key.AsString(), "\xC3\xA9");
}

}  // namespace
}  // namespace vexlsyntax
