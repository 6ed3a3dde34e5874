/*
 * Checks the shared pool of pieces and the huge page advice through their public functions,
 * reading the pool's state with CurrentUsage. The pool is one for the whole process, so its
 * regions and counts carry over from test to test. Tests therefore compare with a count read
 * earlier, or rely on no piece being out when they start, and those that take pieces give them
 * back.
 */
#include "platform/pages/pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace pages {
namespace {

constexpr size_t kPerRegion = kRegion / kPiece;

TEST(Pieces, AlignedDistinctAndWritable) {
  std::vector<void*> taken;
  std::set<uintptr_t> seen;
  // At 32 pieces to a region, these 96 need at least three regions.
  for (size_t i = 0; i < 3 * kPerRegion; ++i) {
    void* p = TakePiece();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % kPiece, 0u);
    EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(p)).second);
    std::memset(p, static_cast<int>(i), kPiece);
    taken.push_back(p);
  }
  // Read only after all pieces are filled, so an overlap would show as a later piece's value; i
  // stays below 256, so no two fills are alike.
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char*>(taken[i])[kPiece - 1], static_cast<unsigned char>(i));
  }
  for (void* p : taken) GivePiece(p);
}

TEST(Pieces, GivenBackPieceIsTakenAgain) {
  const size_t out = CurrentUsage().PiecesOut;
  void* p = TakePiece();
  EXPECT_EQ(CurrentUsage().PiecesOut, out + 1);
  GivePiece(p);
  EXPECT_EQ(CurrentUsage().PiecesOut, out);
  // The piece given back last is on top of its region's free list, and that region is last on the
  // open list, so it comes out first.
  void* q = TakePiece();
  EXPECT_EQ(p, q);
  GivePiece(q);
}

// Freeing a large tree keeps a bounded number of regions as they are and
// releases the others to the system; a piece still out keeps its region in
// use, and released regions serve later takes again.
TEST(Pieces, IdleRegionsAreBounded) {
  const size_t regions = kIdleRegions + 8;
  std::vector<void*> taken;
  for (size_t i = 0; i < regions * kPerRegion; ++i) taken.push_back(TakePiece());
  EXPECT_GE(CurrentUsage().Regions, regions);
  // Holds only if no piece was out before: the takes then drain one region after another and fill
  // exactly 264.
  EXPECT_EQ(CurrentUsage().WarmIdle + CurrentUsage().Released, CurrentUsage().Regions - regions);
  void* kept = taken.front();
  for (size_t i = 1; i < taken.size(); ++i) GivePiece(taken[i]);
  Usage u = CurrentUsage();
  EXPECT_EQ(u.WarmIdle, kIdleRegions);
  EXPECT_EQ(u.WarmIdle + u.Released, u.Regions - 1);
  std::memset(kept, 1, kPiece);  // its region stays in use
  GivePiece(kept);
  u = CurrentUsage();
  EXPECT_EQ(u.WarmIdle + u.Released, u.Regions);

  const size_t mapped = u.Regions;
  taken.clear();
  for (size_t i = 0; i < regions * kPerRegion; ++i) {
    taken.push_back(TakePiece());
    std::memset(taken.back(), 2, 64);
  }
  // Released regions stay on the open list, so the second round maps nothing new.
  EXPECT_EQ(CurrentUsage().Regions, mapped);
  for (void* p : taken) GivePiece(p);
}

TEST(Pieces, FromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> mine;
      for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 40; ++i) {
          void* p = TakePiece();
          *static_cast<int*>(p) = t;
          mine.push_back(p);
        }
        for (void* p : mine) {
          // A piece handed to two threads at once could show the other's number here.
          EXPECT_EQ(*static_cast<int*>(p), t);
          GivePiece(p);
        }
        mine.clear();
      }
    });
  }
  for (auto& th : threads) th.join();
}

TEST(AdviseHuge, AnyRangeIsAccepted) {
  std::vector<char> small(100);
  AdviseHuge(small.data(), small.size());  // no whole huge page inside: nothing to do
  std::vector<char> large(3 * kHugePage, 'x');
  // The odd start loses the partial pages at the ends, but two whole huge pages always remain, and
  // the byte checked below lies in them.
  AdviseHuge(large.data() + 1, large.size() - 1);
  EXPECT_EQ(large[kHugePage + 7], 'x');
}

}  // namespace
}  // namespace pages
