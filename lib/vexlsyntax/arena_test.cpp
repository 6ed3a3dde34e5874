// The memory of a parse's nodes: nodes outlive their parse and the rest of
// their tree, on any thread, and pieces of every size keep their contents.
#include "lib/vexlsyntax/arena.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/vexlsyntax/eval_test_util.h"
#include "lib/vexlsyntax/expr_collection.h"
#include "lib/vexlsyntax/parse.h"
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

// A node of the tests, of the size and alignment given, holding a number
// and, when given, a count of its own destruction.
template <size_t Bytes, size_t Align = 8>
struct alignas(Align) testNode final : vexl::SyntaxNode {
  explicit testNode(uint64_t v, std::vector<uint64_t>* gone = nullptr) : value(v), gone(gone) {}
  ~testNode() override {
    if (gone != nullptr) gone->push_back(value);
  }
  vexl::Range Range() const override { return {}; }
  uint64_t value;
  std::vector<uint64_t>* gone;
  std::array<uint8_t, Bytes> bytes{};
};
using smallNode = testNode<8>;
using wideNode = testNode<16, 16>;
using bigNode = testNode<100000>;  // larger than any piece

// A node of the tests with children, held as a tree's nodes hold theirs.
struct parentNode final : vexl::SyntaxNode {
  parentNode(uint64_t v, std::vector<uint64_t>* gone, std::vector<std::shared_ptr<const vexl::SyntaxNode>> kids)
      : value(v), gone(gone) {
    for (auto& k : kids) children.push_back(std::move(k));
  }
  ~parentNode() override { gone->push_back(value); }
  vexl::Range Range() const override { return {}; }
  uint64_t value;
  std::vector<uint64_t>* gone;
  std::vector<vexlsyntax::childPtr<const vexl::SyntaxNode>> children;
};

// Nodes of every alignment among lists of odd sizes, which leave the end
// of a piece's free room unaligned, each keep their own bytes.
TEST(NodeArena, SmallLargeAndAlignedNodesKeepTheirContents) {
  std::vector<std::shared_ptr<smallNode>> small;
  std::vector<std::shared_ptr<wideNode>> aligned;
  std::vector<vexlsyntax::nodeList<uint8_t>> lists;
  std::shared_ptr<bigNode> large;
  vexlsyntax::nodeMaker nodes;
  for (uint64_t i = 0; i < 5000; ++i) {
    small.push_back(nodes.make<smallNode>(i));
    small.back()->bytes.fill(static_cast<uint8_t>(i));
    const std::vector<uint8_t> odd(i % 7, static_cast<uint8_t>(i));
    lists.emplace_back(odd.begin(), odd.end(), nodes.allocator<uint8_t>());
    aligned.push_back(nodes.make<wideNode>(~i));
    aligned.back()->bytes.fill(static_cast<uint8_t>(~i));
    if (i == 2500) {
      large = nodes.make<bigNode>(i);
      large->bytes.fill(0xA5);
    }
  }
  for (size_t i = 0; i < small.size(); ++i) {
    ASSERT_EQ(small[i]->value, i);
    ASSERT_EQ(small[i]->bytes.back(), static_cast<uint8_t>(i));
    ASSERT_EQ(lists[i].size(), i % 7);
    for (uint8_t b : lists[i]) ASSERT_EQ(b, static_cast<uint8_t>(i));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(aligned[i].get()) % 16, 0u);
    ASSERT_EQ(aligned[i]->value, ~static_cast<uint64_t>(i));
    ASSERT_EQ(aligned[i]->bytes.front(), static_cast<uint8_t>(~i));
  }
  EXPECT_EQ(large->bytes.front(), 0xA5);
  EXPECT_EQ(large->bytes.back(), 0xA5);
}

// Nodes find their arena from their own address: those of several parses,
// cut in turns from pieces of the pool and from blocks kept apart, each
// hold their own arena wherever and in whatever order they are freed.
TEST(NodeArena, NodesOfInterleavedParsesHoldTheirOwnArenas) {
  std::vector<std::shared_ptr<smallNode>> nodes;
  std::vector<std::shared_ptr<bigNode>> large;
  {
    std::array<vexlsyntax::nodeMaker, 3> makers;
    for (uint64_t i = 0; i < 30000; ++i) {
      vexlsyntax::nodeMaker& m = makers[i % makers.size()];
      nodes.push_back(m.make<smallNode>(i));
      if (i % 5000 == 0) large.push_back(m.make<bigNode>(i));
    }
  }
  std::thread t([&] {
    // Every node of one parse first: its arena goes while the others live.
    for (size_t i = 0; i < nodes.size(); i += 3) nodes[i].reset();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i]) {
        ASSERT_EQ(nodes[i]->value, i);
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
  std::vector<std::shared_ptr<smallNode>> nodes;
  for (uint64_t i = 0; i < kTrees; ++i) {
    vexlsyntax::nodeMaker m;
    for (uint64_t k = 0; k < 3; ++k) nodes.push_back(m.make<smallNode>(i * 3 + k));
  }
  const size_t held = pages::CurrentUsage().PiecesOut - before;
  EXPECT_LE(held, kTrees / vexlsyntax::kSlots + 1);
  std::thread t([&] {
    for (size_t i = 0; i < nodes.size(); i += 2) nodes[i].reset();
    for (size_t i = 1; i < nodes.size(); i += 2) {
      ASSERT_EQ(nodes[i]->value, i);
      nodes[i].reset();
    }
  });
  t.join();
  EXPECT_EQ(pages::CurrentUsage().PiecesOut, before);
}

// A tree's nodes are destroyed together, each once, when the last thing
// holding any of them goes: a child taken out of its parent holds the
// whole tree, and the parents go before their children.
TEST(NodeArena, ATreeIsDestroyedOnceWithTheLastHolderOfAnyOfItsNodes) {
  std::vector<uint64_t> gone;
  std::shared_ptr<const vexl::SyntaxNode> kept;
  {
    vexlsyntax::nodeMaker nodes;
    auto leaf1 = nodes.make<smallNode>(1, &gone);
    auto leaf2 = nodes.make<smallNode>(2, &gone);
    auto mid = nodes.make<parentNode>(3, &gone, std::vector<std::shared_ptr<const vexl::SyntaxNode>>{leaf1, leaf2});
    auto root = nodes.make<parentNode>(4, &gone, std::vector<std::shared_ptr<const vexl::SyntaxNode>>{mid});
    EXPECT_FALSE(root->children[0].owning());
    kept = mid->children[1];  // leaf2, as a shared pointer
  }
  EXPECT_TRUE(gone.empty());
  EXPECT_EQ(dynamic_cast<const smallNode&>(*kept).value, 2u);
  kept.reset();
  EXPECT_EQ(gone, (std::vector<uint64_t>{4, 3, 2, 1}));
}

// A child pointer made outside its child's tree owns the child: a node
// built by hand around the nodes of a tree, and a copy of a tree's child
// pointer, each keep the tree after everything else of it is gone.
TEST(NodeArena, AChildPointerMadeOutsideItsTreeHoldsTheTree) {
  std::vector<uint64_t> gone;
  std::shared_ptr<const parentNode> byHand;
  std::optional<vexlsyntax::childPtr<const vexl::SyntaxNode>> copied;
  {
    vexlsyntax::nodeMaker nodes;
    auto leaf = nodes.make<smallNode>(1, &gone);
    auto parent = nodes.make<parentNode>(2, &gone, std::vector<std::shared_ptr<const vexl::SyntaxNode>>{leaf});
    byHand = std::make_shared<const parentNode>(10, &gone, std::vector<std::shared_ptr<const vexl::SyntaxNode>>{leaf});
    EXPECT_TRUE(byHand->children[0].owning());
    copied.emplace(parent->children[0]);
    EXPECT_TRUE(copied->owning());
  }
  byHand.reset();
  EXPECT_EQ(gone, (std::vector<uint64_t>{10}));
  EXPECT_EQ(dynamic_cast<const smallNode&>(**copied).value, 1u);
  copied.reset();
  EXPECT_EQ(gone, (std::vector<uint64_t>{10, 2, 1}));
}

// Every kind of node the parser makes, in a file and in an expression with
// errors and their recovery among them: once the results go, every piece
// of their arenas is back in the pool (a node that held its own tree would
// keep it for ever).
TEST(NodeArena, ParsedTreesGiveEveryPieceBack) {
  const size_t before = pages::CurrentUsage().PiecesOut;
  std::string src;
  for (int i = 0; i < 200; ++i) {
    src += "block \"b" + std::to_string(i) + "\" {\n";
    src += "  a = [for k, v in var.m : \"${k}-${v}\" if v != null]\n";
    src += "  o = {for x in local.l : x.name => x...}\n";
    src += "  s = var.list[*].attr.x[0]\n";
    src += "  t = var.obj.*.name\n";
    src += "  c = cond ? upper(\"x\") : -1 + 2 * 3\n";
    src += "  h = <<-EOT\n    %{ if x }yes%{ else }no%{ endif }\n    %{ for i in l }${i}%{ endfor }\n  EOT\n";
    src += "  p = (a.b)[\"k\"].c\n";
    src += "  e = f(a, b...)\n";
    src += "  inner { x = 1 }\n";
    src += "}\n";
  }
  src += "broken = [1, 2\nbad = {a = }\n";
  {
    auto file = vexlsyntax::ParseConfig(src, "t.vexl", vexl::Pos{1, 1, 0});
    EXPECT_TRUE(file.Diags.HasErrors());
    auto expr = vexlsyntax::ParseExpression("[a[*].b, {k = v}, x ? y : z, \"${q}\", f(1, 2) + ]", "e.vexl",
                                            vexl::Pos{1, 1, 0});
    EXPECT_TRUE(expr.Diags.HasErrors());
    EXPECT_GT(pages::CurrentUsage().PiecesOut, before);
  }
  EXPECT_EQ(pages::CurrentUsage().PiecesOut, before);
}

}  // namespace
