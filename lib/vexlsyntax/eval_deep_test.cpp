#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/vexlsyntax/eval_test_util.h"
#include "lib/vexlsyntax/operation.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parser_dump.h"

namespace {

using dynval::Value;

// Runs fn on a thread whose stack is far smaller than a server worker's,
// so that recursion over the depth of a tree would fail here first.
void onSmallStack(std::function<void()> fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
  pthread_t th;
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&th, &attr, run, &fn), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
}

// 1 + 1 + ... + 1, left-associative, with n additions.
vexlsyntax::ExprPtr longChain(const vexlsyntax::testutil::TreeBuilder& b, int n) {
  vexlsyntax::ExprPtr e = b.Lit(dynval::NumberIntVal(1), 0, 1);
  for (int i = 0; i < n; ++i) e = b.Binary(e, vexlsyntax::OpAdd(), b.Lit(dynval::NumberIntVal(1), 4, 5));
  return e;
}

class CountingWalker final : public vexlsyntax::Walker {
 public:
  vexl::Diagnostics Enter(const vexlsyntax::Node&) override {
    ++entered;
    return {};
  }
  vexl::Diagnostics Exit(const vexlsyntax::Node&) override {
    ++exited;
    return {};
  }
  int entered = 0;
  int exited = 0;
};

TEST(DeepTrees, LongAdditionChain) {
  constexpr int kN = 100000;
  onSmallStack([&] {
    vexlsyntax::testutil::TreeBuilder b("t.vexl", "1 + 1");
    auto chain = longChain(b, kN);
    auto [v, diags] = chain->Value(nullptr);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(v.RawEquals(dynval::NumberIntVal(kN + 1))) << v.DebugString();
    EXPECT_EQ(chain->StartRange(), b.R(0, 1));

    CountingWalker w;
    (void)vexlsyntax::Walk(*chain, w);
    EXPECT_EQ(w.entered, 2 * kN + 1);
    EXPECT_EQ(w.exited, 2 * kN + 1);
    EXPECT_TRUE(chain->Variables().empty());
    chain.reset();  // destruction must not recurse either
  });
}

// The deepest nesting the parser accepts, through parentheses and tuples.
TEST(DeepTrees, DeepNestingOnSmallStack) {
  constexpr int kDepth = 120;
  std::string src;
  for (int i = 0; i < kDepth; ++i) src += i % 2 ? "[a + " : "(a + ";
  src += "a";
  for (int i = kDepth - 1; i >= 0; --i) src += i % 2 ? "][0]" : ")";
  // Parsed here; evaluated, walked and freed on the small stack.
  auto p = std::make_unique<vexlsyntax::testutil::Parsed>(src);
  ASSERT_NE(p->E, nullptr);
  onSmallStack([&] {
    auto [v, diags] = p->Eval(vexlsyntax::testutil::Ctx({{"a", dynval::NumberIntVal(1)}}));
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(v.RawEquals(dynval::NumberIntVal(kDepth + 1))) << v.DebugString();
    EXPECT_EQ(p->E->Variables().size(), static_cast<size_t>(kDepth + 1));
    p.reset();
  });
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Parsed, evaluated, walked, dumped and freed on the small stack: a chain of
// operators of every precedence and a chain of postfix steps.
TEST(DeepTrees, FlatChainsFromSourceOnSmallStack) {
  constexpr int kGroups = 33333;  // 1 + 3 * kGroups terms
  const std::string ops = "a" + repeat(" + b * c - d", kGroups);
  constexpr int kSteps = 5000;  // two steps each: a computed index and an attribute
  const std::string steps = "a" + repeat("[k].b", kSteps);

  // a[k].b ... ends in 42: each level is a one-element tuple of an object.
  // Built and freed here: a value this deep is not the subject.
  Value nested = dynval::NumberIntVal(42);
  for (int i = 0; i < kSteps; ++i) nested = dynval::TupleVal({dynval::ObjectVal({{"b", nested}})});
  auto ctx = vexlsyntax::testutil::Ctx({{"a", dynval::NumberIntVal(1)},
                            {"b", dynval::NumberIntVal(2)},
                            {"c", dynval::NumberIntVal(3)},
                            {"d", dynval::NumberIntVal(4)}});
  auto stepsCtx = vexlsyntax::testutil::Ctx({{"a", nested}, {"k", dynval::NumberIntVal(0)}});

  onSmallStack([&] {
    auto res = vexlsyntax::ParseExpression(ops, "t.vexl", vexl::Pos{1, 1, 0});
    ASSERT_TRUE(res.Diags.empty()) << res.Diags.Error();
    auto [v, diags] = res.Expr->Value(ctx);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(v.RawEquals(dynval::NumberIntVal(1 + 2 * kGroups))) << v.DebugString();
    EXPECT_EQ(res.Expr->Variables().size(), static_cast<size_t>(1 + 3 * kGroups));
    EXPECT_FALSE(vexlsyntax::DumpTree(*res.Expr).empty());
    res.Expr.reset();

    auto trav = vexlsyntax::ParseExpression(steps, "t.vexl", vexl::Pos{1, 1, 0});
    ASSERT_TRUE(trav.Diags.empty()) << trav.Diags.Error();
    auto [w, wDiags] = trav.Expr->Value(stepsCtx);
    EXPECT_TRUE(wDiags.empty()) << wDiags.Error();
    EXPECT_TRUE(w.RawEquals(dynval::NumberIntVal(42))) << w.DebugString();
    EXPECT_EQ(trav.Expr->Variables().size(), static_cast<size_t>(1 + kSteps));
    EXPECT_FALSE(vexlsyntax::DumpTree(*trav.Expr).empty());
    trav.Expr.reset();
  });
}

// The chain evaluates inside other nodes and keeps the order of the
// operands' diagnostics.
TEST(DeepTrees, ChainDiagnosticsInOrder) {
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "a + b + c");
  auto e = b.Binary(b.Binary(b.Ref("a"), vexlsyntax::OpAdd(), b.Ref("b")), vexlsyntax::OpAdd(), b.Ref("c"));
  auto [v, diags] = e->Value(vexlsyntax::testutil::Ctx({}));
  ASSERT_EQ(diags.size(), 3u) << diags.Error();
  EXPECT_EQ(diags[0]->Subject, b.RangeOf("a"));
  EXPECT_EQ(diags[1]->Subject, b.RangeOf("b"));
  EXPECT_EQ(diags[2]->Subject, b.RangeOf("c"));
  EXPECT_FALSE(v.IsKnown());
}

// Walks over scopes still see the iteration variables bound.
TEST(DeepTrees, WalkKeepsScopes) {
  vexlsyntax::testutil::Parsed p("[for x in xs: x + y]");
  auto vars = p.E->Variables();
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].RootName(), "xs");
  EXPECT_EQ(vars[1].RootName(), "y");
}

}  // namespace
