/*
 * Checks range arithmetic through tables of byte offsets, and name interning by comparing the
 * addresses of the names' text. Many ranges come from bytes(), whose columns follow the offsets,
 * so comparing whole ranges also checks the positions carried along. The SourceName tests work on
 * one process-wide table that keeps every name made earlier in the run, so they compare indexes
 * with each other, or with 0, and expect no particular number.
 */
#include "lib/vexl/pos.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text/format.h"

namespace {

using vexl::Pos;
using vexl::Range;

// A range of file a.vexl over byte offsets only (lines and columns chosen to
// show which position a result took).
Range bytes(int start, int end, std::string file = "a.vexl") {
  return Range{file, Pos{1, start + 1, start}, Pos{1, end + 1, end}};
}

TEST(Range, TextForm) {
  struct Case {
    Range r;
    std::string want;
  } cases[] = {
      {Range{"a.vexl", {3, 5, 20}, {3, 9, 24}}, "a.vexl:3,5-9"},
      {Range{"a.vexl", {3, 5, 20}, {4, 2, 30}}, "a.vexl:3,5-4,2"},
      {Range{"a.vexl", {7, 1, 50}, {7, 1, 50}}, "a.vexl:7,1-1"},
      {Range{}, ":0,0-0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.String(), c.want);
    // Formatting a Range with %s must give the same text as String().
    EXPECT_EQ(text::Sprintf("%s", c.r), c.want);
  }
}

TEST(Pos, FromWiderNumbersIsHeldInRange) {
  EXPECT_EQ(vexl::PosFrom(3, 4, 5), (Pos{3, 4, 5}));
  // Each field is held on its own: 2^40 stops at the largest 32-bit value and its negative at the
  // smallest, while 7 passes unchanged.
  EXPECT_EQ(vexl::PosFrom(int64_t{1} << 40, -(int64_t{1} << 40), 7), (Pos{INT32_MAX, INT32_MIN, 7}));
}

TEST(Range, Containment) {
  Range r = bytes(5, 10);
  struct Case {
    int offset;
    bool want;
  } cases[] = {{4, false}, {5, true}, {9, true}, {10, false}, {11, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(r.ContainsOffset(c.offset), c.want) << c.offset;
    EXPECT_EQ(r.ContainsPos(Pos{9, 9, c.offset}), c.want) << c.offset;
  }
  Range empty = bytes(5, 5);
  EXPECT_TRUE(empty.Empty());
  // No offset satisfies 5 <= offset < 5, so an empty range does not contain even its own start.
  EXPECT_FALSE(empty.ContainsOffset(5));
  EXPECT_FALSE(r.Empty());
}

TEST(Range, OverlapAndPartition) {
  struct Case {
    std::string name;
    Range r, other;
    bool overlaps;
    // When nothing overlaps, all three are the empty range at r's start, 0-0 here. For "crossing",
    // 0-6 is cut by 4-9 into 0-4, 4-6 and the empty 6-6, since nothing of r lies after the other
    // range.
    Range overlap, before, after;
  } cases[] = {
      {"touching", bytes(0, 5), bytes(5, 10), true, bytes(5, 5), bytes(5, 5), bytes(5, 5)},
      {"apart", bytes(0, 5), bytes(6, 10), false, bytes(0, 0), bytes(0, 0), bytes(0, 0)},
      {"inner", bytes(0, 10), bytes(3, 6), true, bytes(3, 6), bytes(0, 3), bytes(6, 10)},
      {"outer", bytes(3, 6), bytes(0, 10), true, bytes(3, 6), bytes(3, 3), bytes(6, 6)},
      {"crossing", bytes(0, 6), bytes(4, 9), true, bytes(4, 6), bytes(0, 4), bytes(6, 6)},
      {"equal", bytes(2, 4), bytes(2, 4), true, bytes(2, 4), bytes(2, 2), bytes(4, 4)},
      {"empty other", bytes(0, 10), bytes(3, 3), false, bytes(0, 0), bytes(0, 0), bytes(0, 0)},
      {"other file", bytes(0, 10), bytes(3, 6, "b.vexl"), false, bytes(0, 0), bytes(0, 0), bytes(0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.Overlaps(c.other), c.overlaps) << c.name;
    EXPECT_EQ(c.r.Overlap(c.other), c.overlap) << c.name << ": " << c.r.Overlap(c.other).String();
    // The names bind in the member order of RangePartition, which differs from the order of the
    // table's columns.
    auto [before, overlap, after] = c.r.PartitionAround(c.other);
    EXPECT_EQ(before, c.before) << c.name;
    EXPECT_EQ(overlap, c.overlap) << c.name;
    EXPECT_EQ(after, c.after) << c.name;
  }
}

TEST(Range, SliceBytes) {
  const std::string buf = "0123456789";
  struct Case {
    Range r;
    // False does not mean an empty slice: 4-100 cannot be sliced as it stands, but clamped to the
    // ten bytes it still gives "456789".
    bool can;
    std::string want;
    size_t at;  // where the slice starts in buf
  } cases[] = {
      {bytes(2, 5), true, "234", 2},
      {bytes(0, 10), true, "0123456789", 0},
      {bytes(10, 10), true, "", 10},
      {bytes(4, 100), false, "456789", 4},
      {bytes(-3, 2), false, "01", 0},
      {bytes(8, 5), false, "", 8},
      {bytes(20, 30), false, "", 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r.CanSliceBytes(buf), c.can) << c.r.String();
    std::string_view got = c.r.SliceBytes(buf);
    EXPECT_EQ(got, c.want) << c.r.String();
    // Empty slices must keep their place too: 20-30 clamps to the end of the buffer at 10, and the
    // reversed 8-5 stays at 8.
    EXPECT_EQ(got.data(), buf.data() + c.at) << "the slice shares the buffer";
  }
}

TEST(Range, BetweenAndOver) {
  Range first{"a.vexl", {1, 1, 0}, {1, 3, 2}};
  // Has another file name, so that the result shows the name being taken from the first range
  // without a comparison.
  Range last{"b.vexl", {2, 1, 10}, {2, 5, 14}};
  EXPECT_EQ(vexl::RangeBetween(first, last), (Range{"a.vexl", {1, 1, 0}, {2, 5, 14}}));

  Range r{"a.vexl", {1, 3, 2}, {1, 5, 4}};
  // Starts at the same byte as r but with line and column 9, which tells whose start was used on a
  // tie.
  Range wide{"a.vexl", {9, 9, 2}, {9, 9, 9}};
  struct Case {
    std::string name;
    // The tie is tried both ways round, and each time b's start is expected. For "apart" the
    // result 0-8 also covers the gap between the ranges and keeps a's file name.
    Range a, b, want;
  } cases[] = {
      {"empty a", bytes(3, 3), r, r},
      {"empty b", r, bytes(7, 7), r},
      {"tie on start takes b's", r, wide, Range{"a.vexl", wide.Start, wide.End}},
      {"a wider", wide, r, Range{"a.vexl", r.Start, wide.End}},
      {"apart", bytes(0, 2), bytes(6, 8, "b.vexl"), Range{"a.vexl", bytes(0, 2).Start, bytes(6, 8).End}},
  };
  for (const auto& c : cases) EXPECT_EQ(vexl::RangeOver(c.a, c.b), c.want) << c.name;
}

TEST(Range, EqualityTakesEveryField) {
  Range r{"a.vexl", {1, 2, 3}, {4, 5, 6}};
  Range same = r;
  EXPECT_EQ(r, same);
  Range other = r;
  // Changes no byte offset, yet must make the ranges unequal, although range arithmetic would
  // treat them alike.
  other.End.Column = 9;
  EXPECT_NE(r, other);
  other = r;
  other.Filename = "b.vexl";
  EXPECT_NE(r, other);
  auto p = r.Ptr();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, r);
}

}  // namespace

TEST(SourceName, NamesMadeOnManyThreadsAtOnceShareTheirEntries) {
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized afterwards, so the reference each thread
  // captures stays valid. Each thread fills its own vector; only the name table is shared.
  std::vector<std::vector<vexl::SourceName>> made(4);
  for (auto& out : made) {
    threads.emplace_back([&out] {
      // 400 rounds over 20 names ask for each name 20 times per thread, which mixes first
      // insertions with repeated lookups.
      for (int i = 0; i < 400; ++i) out.emplace_back("threads/" + std::to_string(i % 20) + ".vexl");
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& out : made) {
    for (int i = 0; i < 400; ++i) {
      // The first 20 names of the first thread serve as the reference; equal addresses mean that
      // the threads ended up with one entry per text.
      EXPECT_EQ(out[i].view().data(), made[0][i % 20].view().data());
      EXPECT_EQ(out[i], "threads/" + std::to_string(i % 20) + ".vexl");
    }
  }
}

TEST(SourceName, CopiesShareOneTextAndCompareAsText) {
  vexl::SourceName name(std::string(40, 'd') + "/main.vexl");
  Range a{name, {1, 1, 0}, {1, 2, 1}};
  Range b = a;
  // SourceName is trivially copyable, so this move is a plain copy of the pointer.
  vexl::SourceName moved = std::move(b.Filename);
  EXPECT_EQ(a.Filename.view().data(), name.view().data()) << "a copy takes a reference, not the bytes";
  EXPECT_EQ(moved.view().data(), name.view().data());

  // A name made apart from the same text is the same entry, and so the same
  // name; names of other texts are other entries.
  std::string again = std::string(40, 'd') + "/main.vexl";
  EXPECT_EQ(vexl::SourceName(again).view().data(), name.view().data());
  EXPECT_NE(vexl::SourceName(again + "x").view().data(), name.view().data());
  EXPECT_EQ(a, (Range{std::string(40, 'd') + "/main.vexl", {1, 1, 0}, {1, 2, 1}}));
  EXPECT_NE(a, (Range{"other.vexl", {1, 1, 0}, {1, 2, 1}}));
  EXPECT_EQ(vexl::SourceName("a.vexl"), "a.vexl");
  // With the std::string on the left, the comparison uses the same operator with its operands
  // swapped.
  EXPECT_EQ(std::string("a.vexl"), vexl::SourceName("a.vexl"));
  // Order follows the text, not the order in which the names were interned.
  EXPECT_LT(vexl::SourceName("a.vexl"), vexl::SourceName("b.vexl"));
  EXPECT_EQ(vexl::SourceName(""), vexl::SourceName());
  EXPECT_EQ(text::Sprintf("%s|%q", vexl::SourceName("x.vexl"), vexl::SourceName("x.vexl")), "x.vexl|\"x.vexl\"");

  vexl::SourceName assigned;
  assigned = name;
  const vexl::SourceName& same = assigned;
  assigned = same;  // assigning a name to itself keeps it
  EXPECT_EQ(assigned, name);
}

TEST(SourceName, AnIndexGivesTheNameBackOnEveryThread) {
  EXPECT_EQ(vexl::SourceName().index(), 0u);
  EXPECT_TRUE(vexl::SourceName::atIndex(0).empty());
  std::vector<std::thread> threads;
  std::vector<std::vector<vexl::SourceName>> made(4);
  for (auto& out : made) {
    threads.emplace_back([&out] {
      // All four threads make the same 50 names, so they race to insert each one and must still
      // agree on its index.
      for (int i = 0; i < 50; ++i) {
        vexl::SourceName n("indexed/" + std::to_string(i) + ".vexl");
        // Read back at once, while other threads add names.
        if (n.index() != 0) {
          EXPECT_EQ(vexl::SourceName::atIndex(n.index()), n);
        }
        out.push_back(n);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& out : made) {
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(out[i].index(), made[0][i].index());
      // Holds only while the whole test process has interned no more than IndexedNames names by
      // then, so a test that makes many names can break this one.
      ASSERT_NE(out[i].index(), 0u) << "this binary interns far fewer names than the table holds";
      EXPECT_EQ(vexl::SourceName::atIndex(out[i].index()).view().data(), out[i].view().data());
    }
  }
  // Different texts must not share an index, or atIndex could not give the right name back.
  EXPECT_NE(made[0][0].index(), made[0][1].index());
}
