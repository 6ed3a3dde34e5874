/*
 * Runs the scanner over short buffers and checks the units it gives, their positions, and how a
 * scan ends. Most tests drain a scanner through scan into Units, which compare by value, so one
 * equality covers the bytes and both positions of each unit. Tests that need unusual split results
 * pass a lambda instead of ScanLines and check what Scan makes of them.
 */
#include "lib/vexl/range_scanner.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using vexl::Pos;
using vexl::Range;

struct Unit {
  std::string bytes;
  Pos start, end;
  friend bool operator==(const Unit&, const Unit&) = default;
};

std::ostream& operator<<(std::ostream& os, const Unit& u) {
  auto p = [&](const Pos& x) { os << x.Line << "," << x.Column << "@" << x.Byte; };
  os << "{\"" << u.bytes << "\" ";
  p(u.start);
  os << "-";
  p(u.end);
  return os << "}";
}

// Takes the scanner by reference so that the caller can still ask it for Err afterwards. The bytes
// are copied because Bytes gives only a view. Scanners passed here must be named a.vexl.
std::vector<Unit> scan(vexl::RangeScanner& sc) {
  std::vector<Unit> out;
  while (sc.Scan()) {
    EXPECT_EQ(sc.Range().Filename, "a.vexl");
    out.push_back(Unit{std::string(sc.Bytes()), sc.Range().Start, sc.Range().End});
  }
  return out;
}

std::vector<Unit> scanLines(const std::string& buf) {
  auto sc = vexl::NewRangeScanner(buf, "a.vexl", vexl::ScanLines);
  auto units = scan(sc);
  EXPECT_TRUE(sc.Err().ok());
  return units;
}

TEST(RangeScanner, Lines) {
  struct Case {
    std::string name, buf;
    std::vector<Unit> want;
  } cases[] = {
      {"two lines", "ab\nc", {{"ab", {1, 1, 0}, {1, 3, 2}}, {"c", {2, 1, 3}, {2, 2, 4}}}},
      {"CR LF is one line break", "a\r\nb", {{"a", {1, 1, 0}, {1, 2, 1}}, {"b", {2, 1, 3}, {2, 2, 4}}}},
      {"a lone CR starts a new line", "a\rb", {{"a\rb", {1, 1, 0}, {2, 2, 3}}}},
      {"final line end", "a\n", {{"a", {1, 1, 0}, {1, 2, 1}}}},
      {"no final newline", "x\nlast", {{"x", {1, 1, 0}, {1, 2, 1}}, {"last", {2, 1, 2}, {2, 5, 6}}}},
      {"one line feed", "\n", {{"", {1, 1, 0}, {1, 1, 0}}}},
      {"empty lines", "\n\nz", {{"", {1, 1, 0}, {1, 1, 0}}, {"", {2, 1, 1}, {2, 1, 1}}, {"z", {3, 1, 2}, {3, 2, 3}}}},
      {"combining mark: 4 bytes, 2 columns", "e\u0301x", {{"e\u0301x", {1, 1, 0}, {1, 3, 4}}}},
      {"invalid bytes are kept and count one column each", "\xff\xfe\n",
       {{"\xff\xfe", {1, 1, 0}, {1, 3, 2}}}},
      {"NUL is kept", std::string("a\0b", 3), {{std::string("a\0b", 3), {1, 1, 0}, {1, 4, 3}}}},
      {"empty buffer", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scanLines(c.buf), c.want) << c.name;
}

TEST(RangeScanner, FragmentCountsFromItsStart) {
  std::string buf = "ab\ncd";
  auto sc = vexl::NewRangeScannerFragment(buf, "a.vexl", Pos{10, 4, 200}, vexl::ScanLines);
  EXPECT_EQ(scan(sc), (std::vector<Unit>{{"ab", {10, 4, 200}, {10, 6, 202}}, {"cd", {11, 1, 203}, {11, 3, 205}}}));
}

TEST(RangeScanner, EndsWhereAPositionNoLongerFits) {
  std::string buf = "ab\ncd\n";
  // Four bytes remain. The first line takes 3 and fits; the second needs 3 with only 1 left, so it
  // is not given.
  const int near = static_cast<int>(vexl::MaxSourceBytes - 4);
  auto sc = vexl::NewRangeScannerFragment(buf, "a.vexl", Pos{1, 1, near}, vexl::ScanLines);
  EXPECT_EQ(scan(sc), (std::vector<Unit>{{"ab", {1, 1, near}, {1, 3, near + 2}}}));
}

TEST(RangeScanner, SplitErrorStopsAndIsKept) {
  errors::Error boom = errors::New("boom");
  int calls = 0;
  auto split = [&](std::string_view data, bool atEOF) -> vexl::SplitResult {
    // The error comes with a unit and an advance. Scan looks at the error first, so neither is
    // used and the position stays at byte 2, where the first line left it.
    if (++calls == 2) return {1, data.substr(0, 1), boom};
    return vexl::ScanLines(data, atEOF);
  };
  std::string buf = "a\nb\nc";
  auto sc = vexl::NewRangeScanner(buf, "a.vexl", split);
  ASSERT_TRUE(sc.Scan());
  EXPECT_FALSE(sc.Scan());
  EXPECT_EQ(sc.Err(), boom);
  EXPECT_EQ(sc.Range(), (Range{"a.vexl", {2, 1, 2}, {2, 1, 2}})) << "empty range at the next position";
  EXPECT_EQ(sc.Bytes(), "");
  EXPECT_FALSE(sc.Scan());
  EXPECT_EQ(calls, 2) << "no call after the error";
}

// No unit and no advance is how a split reports the end, so the scan stops with 3 bytes unread and
// no error.
TEST(RangeScanner, SplitThatGivesNothingEndsTheScan) {
  auto sc = vexl::NewRangeScanner("abc", "a.vexl", [](std::string_view, bool) { return vexl::SplitResult{}; });
  EXPECT_FALSE(sc.Scan());
  EXPECT_TRUE(sc.Err().ok());
}

TEST(RangeScanner, UnitShorterThanAdvance) {
  // A split that skips bytes beyond the unit moves the next position but not
  // the unit's end.
  auto split = [](std::string_view data, bool) { return vexl::SplitResult{std::min<size_t>(3, data.size()), data.substr(0, 1), {}}; };
  auto sc = vexl::NewRangeScanner("abcdef", "a.vexl", split);
  EXPECT_EQ(scan(sc), (std::vector<Unit>{{"a", {1, 1, 0}, {1, 2, 1}}, {"d", {1, 4, 3}, {1, 5, 4}}}));
}

TEST(RangeScannerDeathTest, SplitMustAdvance) {
  // An empty Token still counts as a unit, unlike the absent one in a default SplitResult, so a
  // zero advance is fatal here instead of being the end.
  auto stuck = [](std::string_view data, bool) { return vexl::SplitResult{0, data.substr(0, 0), {}}; };
  EXPECT_DEATH(
      {
        auto sc = vexl::NewRangeScanner("abc", "a.vexl", stuck);
        while (sc.Scan()) {
        }
      },
      "split function returned a unit without advancing");
  auto greedy = [](std::string_view data, bool) { return vexl::SplitResult{data.size() + 1, data, {}}; };
  EXPECT_DEATH(
      {
        auto sc = vexl::NewRangeScanner("abc", "a.vexl", greedy);
        sc.Scan();
      },
      "split function advanced beyond its input");
}

}  // namespace
