// The memory of a parse's nodes: nodes outlive their parse and the rest of
// their tree, on any thread, and pieces of every size keep their contents.
#include "lib/vexlsyntax/arena.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "lib/vexlsyntax/eval_test_util.h"
#include "lib/vexlsyntax/expr_collection.h"
#include "platform/pages/pages.h"

namespace {

TEST(NodeArena, ANodeKeptAfterItsTreeWorksOnAnotherThread) {
  auto res = vexlsyntax::ParseExpression("[x + 1, {k = \"v-${x}\"}]", "t.vexl", vexl::Pos{1, 1, 0});
  ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
  auto tuple = std::dynamic_pointer_cast<const vexlsyntax::TupleConsExpr>(res.Expr);
  ASSERT_NE(tuple, nullptr);
  vexlsyntax::ExprPtr kept = tuple->Exprs.at(1);
  tuple.reset();
  res.Expr.reset();  // the rest of the tree is gone; the object constructor is not

  dynval::Value got;
  std::thread t([&] {
    got = kept->Value(vexlsyntax::testutil::Ctx({{"x", dynval::NumberIntVal(7)}})).first;
    kept.reset();  // the last node of the parse, freed here
  });
  t.join();
  EXPECT_TRUE(got.RawEquals(dynval::ObjectVal({{"k", dynval::StringVal("v-7")}})));
}

struct big {
  std::array<uint8_t, 100000> bytes{};
};

struct alignas(16) wide {
  uint64_t a = 0, b = 0;
};

TEST(NodeArena, SmallLargeAndAlignedObjectsKeepTheirContents) {
  std::vector<std::shared_ptr<uint8_t>> small;
  std::vector<std::shared_ptr<wide>> aligned;
  std::shared_ptr<big> large;
  {
    vexlsyntax::nodeMaker nodes;
    for (int i = 0; i < 5000; ++i) {
      small.push_back(nodes.make<uint8_t>(static_cast<uint8_t>(i)));
      aligned.push_back(nodes.make<wide>(wide{static_cast<uint64_t>(i), ~static_cast<uint64_t>(i)}));
      if (i == 2500) {
        large = nodes.make<big>();  // larger than any piece
        large->bytes.fill(0xA5);
      }
    }
  }
  for (size_t i = 0; i < small.size(); ++i) {
    ASSERT_EQ(*small[i], static_cast<uint8_t>(i));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(aligned[i].get()) % 16, 0u);
    ASSERT_EQ(aligned[i]->a, i);
    ASSERT_EQ(aligned[i]->b, ~static_cast<uint64_t>(i));
  }
  EXPECT_EQ(large->bytes.front(), 0xA5);
  EXPECT_EQ(large->bytes.back(), 0xA5);
}

// Nodes find their arena from their own address: those of several parses,
// cut in turns from pieces of the pool and from blocks kept apart, each
// hold their own arena wherever and in whatever order they are freed.
TEST(NodeArena, NodesOfInterleavedParsesHoldTheirOwnArenas) {
  std::vector<std::shared_ptr<uint64_t>> nodes;
  std::vector<std::shared_ptr<big>> large;
  {
    std::array<vexlsyntax::nodeMaker, 3> makers;
    for (uint64_t i = 0; i < 30000; ++i) {
      vexlsyntax::nodeMaker& m = makers[i % makers.size()];
      nodes.push_back(m.make<uint64_t>(i));
      if (i % 5000 == 0) large.push_back(m.make<big>());
    }
  }
  std::thread t([&] {
    // Every third node first: one parse's arena goes while the others live.
    for (size_t i = 0; i < nodes.size(); i += 3) nodes[i].reset();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i]) {
        ASSERT_EQ(*nodes[i], i);
      }
    }
    for (auto& l : large) EXPECT_EQ(l->bytes[0], 0);
    nodes.clear();
    large.clear();
  });
  t.join();
}

// Small parses share pieces, a slot each: many small trees held at once
// take a few pieces, and give them all back when they go, in any order and
// on any thread.
TEST(NodeArena, SmallTreesShareThePiecesOfThePool) {
  constexpr size_t kTrees = 4 * vexlsyntax::kSlots;
  const size_t before = pages::CurrentUsage().PiecesOut;
  std::vector<std::shared_ptr<uint64_t>> nodes;
  for (uint64_t i = 0; i < kTrees; ++i) {
    vexlsyntax::nodeMaker m;
    for (uint64_t k = 0; k < 3; ++k) nodes.push_back(m.make<uint64_t>(i * 3 + k));
  }
  const size_t held = pages::CurrentUsage().PiecesOut - before;
  EXPECT_LE(held, kTrees / vexlsyntax::kSlots + 1);
  std::thread t([&] {
    for (size_t i = 0; i < nodes.size(); i += 2) nodes[i].reset();
    for (size_t i = 1; i < nodes.size(); i += 2) {
      ASSERT_EQ(*nodes[i], i);
      nodes[i].reset();
    }
  });
  t.join();
  EXPECT_EQ(pages::CurrentUsage().PiecesOut, before);
}

}  // namespace
