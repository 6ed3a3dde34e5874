/*
 * Checks that a source range packed into srcRange reads back exactly, whichever of its two storage
 * forms it takes. A table pairs ranges with the form expected of them, and one loop reads each
 * back whole and by part, then sends it through copies, moves and assignments. A second test uses
 * up the indexed names to show that a range whose name has no index is stored out of line.
 */
#include "lib/vexlsyntax/srcrange.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

using vexl::Pos;
using vexl::Range;
using vexlsyntax::srcRange;

TEST(SrcRange, ReadsBackEveryRangeExactly) {
  struct Case {
    const char* what;
    Range r;
    bool outOfLine;
  } cases[] = {
      {"no position", Range{}, false},
      {"a short range", Range{"main.vexl", {3, 5, 40}, {3, 9, 44}}, false},
      {"across lines", Range{"main.vexl", {3, 5, 40}, {90, 2, 1800}}, false},
      {"an empty range", Range{"main.vexl", {7, 1, 50}, {7, 1, 50}}, false},
      {"a name and no position", Range{"main.vexl", {}, {}}, false},
      {"positions and no name", Range{"", {1, 1, 0}, {1, 3, 2}}, false},
      {"the widest columns kept as they are", Range{"a.vexl", {4, 2047, 5000}, {4, 2047, 5000}}, false},
      {"a line of a minified file", Range{"a.json", {1, 600001, 600000}, {1, 600007, 600006}}, false},
      {"wide characters before it on a long line", Range{"a.json", {1, 5000, 9000}, {1, 5004, 9010}}, false},
      {"a long line far into a file", Range{"a.vexl", {20000, 3000, 900000}, {20000, 3100, 900100}}, false},
      {"the last byte offset", Range{"a.json", {1, INT_MAX - 5, INT_MAX - 1}, {1, INT_MAX - 4, INT_MAX}}, false},
      {"the last line kept", Range{"a.vexl", {(1 << 22) - 1, 1, 100}, {(1 << 22) - 1, 2, 101}}, false},
      {"a line past the field", Range{"a.vexl", {1 << 22, 1, 100}, {1 << 22, 2, 101}}, true},
      {"a thousand lines and more", Range{"a.vexl", {1, 1, 0}, {1025, 1, 9000}}, true},
      {"a wide column across lines", Range{"a.vexl", {1, 3000, 2999}, {2, 1, 3001}}, true},
      {"many wide characters inside a long line", Range{"a.json", {1, 5000, 5000}, {1, 5010, 7000}}, true},
      {"a column past its byte", Range{"a.json", {1, 4000, 10}, {1, 4001, 11}}, true},
      {"an end before the start", Range{"a.vexl", {9, 2, 80}, {3, 1, 20}}, true},
      {"a negative offset", Range{"a.vexl", {1, 1, -1}, {1, 2, 0}}, true},
      {"negative lines and columns", Range{"a.vexl", {-1, -1, 0}, {-1, -1, 0}}, true},
  };
  for (const auto& c : cases) {
    srcRange s(c.r);
    EXPECT_EQ(s.range(), c.r) << c.what;
    EXPECT_EQ(s.Filename(), c.r.Filename) << c.what;
    EXPECT_EQ(s.Start(), c.r.Start) << c.what;
    EXPECT_EQ(s.End(), c.r.End) << c.what;
    EXPECT_EQ(s.outOfLine(), c.outOfLine) << c.what;

    // Copies, moves and assignments keep it, in either form.
    srcRange copy = s;
    // Starts as a small range with another name, so an out-of-line case has to replace the
    // target's form as well as its value.
    srcRange assigned(Range{"other.vexl", {1, 1, 0}, {1, 2, 1}});
    assigned = copy;
    srcRange moved = std::move(copy);
    srcRange moveAssigned(Range{"x.vexl", {1 << 23, 1, 0}, {1 << 23, 1, 0}});
    moveAssigned = std::move(moved);
    const srcRange& self = assigned;
    assigned = self;
    EXPECT_EQ(Range(assigned), c.r) << c.what;
    EXPECT_EQ(Range(moveAssigned), c.r) << c.what;
    EXPECT_EQ(copy.range(), Range{}) << c.what << ": what was moved from is the zero range";
  }
}

// Names are indexed as the process interns them; those past the table are
// held with the range, out of line.
TEST(SrcRange, ANamePastTheIndexTableIsKeptWhole) {
  std::vector<vexl::SourceName> names;
  // Names interned earlier in the process take up indexes too, so the loop may stop before its
  // last round.
  for (uint32_t i = 0; i <= vexl::SourceName::IndexedNames; ++i) {
    names.emplace_back("past-the-table/" + std::to_string(i) + ".vexl");
    if (names.back().index() == 0) break;
  }
  ASSERT_EQ(names.back().index(), 0u);
  Range r{names.back(), {2, 3, 10}, {2, 4, 11}};
  srcRange s(r);
  EXPECT_TRUE(s.outOfLine());
  EXPECT_EQ(s.range(), r);
  // Comparing pointers and not text shows that the name read back shares the bytes of the original
  // name.
  EXPECT_EQ(s.Filename().view().data(), names.back().view().data());
}

}  // namespace
