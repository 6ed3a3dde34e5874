/*
 * Evaluates splat expressions, which apply one expression to each element of a sequence, and
 * checks values, diagnostics and the handling of the current element. Most tests parse a source
 * text and evaluate it against a context that binds xs. Others build the tree by hand, because
 * they need to reach the anonymous symbol that stands for the current element. That symbol is set
 * before an element is evaluated and must be cleared afterwards, even when an exception leaves the
 * evaluation. Its binding belongs to a context and not to the tree, which is what lets threads
 * share a tree.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using namespace vexlsyntax::testutil;
using dynval::Value;

using vexlsyntax::testutil::str;
Value obj(const char* a) { return dynval::ObjectVal({{"a", str(a)}}); }
// The type is built once and lives until the program ends, so the returned reference stays valid
// for every caller.
const dynval::Type& objType() {
  static const dynval::Type t = dynval::ObjectType({{"a", dynval::StringType()}});
  return t;
}

TEST(SplatEval, Results) {
  struct Case {
    const char* src;
    Value xs;
    Value want;
  };
  // The kind of source decides the kind of result: lists and sets give lists, tuples give tuples,
  // a single object gives a one-element tuple and a null object an empty one. An unknown object
  // could still turn out null, so even the length is open and the result is fully unknown. Once it
  // is refined as not null, the result is a tuple with one unknown string.
  std::vector<Case> cases = {
      {"xs[*].a", dynval::NullVal(objType()).Mark("m"), dynval::EmptyTupleVal().Mark("m")},
      {"xs[*].a", obj("p"), dynval::TupleVal({str("p")})},
      {"xs[*].a", dynval::ListVal({obj("p"), obj("q")}).value().Mark("m"),
       dynval::ListVal({str("p"), str("q")}).value().Mark("m")},
      {"xs[*].a", dynval::TupleVal({obj("p"), obj("q")}), dynval::TupleVal({str("p"), str("q")})},
      {"xs[*].a", dynval::SetVal({obj("q"), obj("p")}).value(), dynval::ListVal({str("p"), str("q")}).value()},
      // The element type of an empty result is what Each gives for an
      // unknown element.
      {"xs[*].a", dynval::ListValEmpty(objType()), dynval::ListValEmpty(dynval::StringType())},
      {"xs[*].a", dynval::DynamicVal().Mark("m"), dynval::DynamicVal().Mark("m")},
      {"xs[*].a", dynval::UnknownVal(objType()), dynval::DynamicVal()},
      {"xs[*].a", dynval::UnknownVal(objType()).RefineNotNull(),
       dynval::TupleVal({dynval::UnknownVal(dynval::StringType())})},
      {"xs.*.a", dynval::ListVal({obj("p")}).value(), dynval::ListVal({str("p")}).value()},
      // Element marks stay with the elements.
      {"xs[*]", dynval::TupleVal({str("p").Mark("e")}), dynval::TupleVal({str("p").Mark("e")})},
  };
  for (const auto& c : cases) {
    // Many rows share the same source, so the trace also prints the input value to tell them
    // apart.
    SCOPED_TRACE(std::string(c.src) + " over " + c.xs.DebugString());
    Parsed p(c.src);
    auto [v, diags] = p.Eval(Ctx({{"xs", c.xs}}));
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(Same(v, c.want));
  }
}

TEST(SplatEval, UnknownListKeepsLengthBounds) {
  // A splat yields exactly one result for each element, so the bounds 1 and 3 still hold for a
  // list whose length is not yet known.
  Value xs = dynval::UnknownVal(dynval::ListType(objType()))
                 .Refine()
                 .CollectionLengthLowerBound(1)
                 .CollectionLengthUpperBound(3)
                 .NewValue()
                 .Mark("m");
  Parsed p("xs[*].a");
  auto [v, diags] = p.Eval(Ctx({{"xs", xs}}));
  EXPECT_TRUE(diags.empty()) << diags.Error();
  // The input was not refined as non-null, but the result is, because a splat over a list that may
  // be null either fails or gives a list.
  Value want = dynval::UnknownVal(dynval::ListType(dynval::StringType()))
                   .Refine()
                   .NotNull()
                   .CollectionLengthLowerBound(1)
                   .CollectionLengthUpperBound(3)
                   .NewValue()
                   .Mark("m");
  EXPECT_TRUE(Same(v, want));
}

TEST(SplatEval, Errors) {
  {
    Parsed p("xs[*].a");
    auto [v, diags] = p.Eval(Ctx({{"xs", dynval::NullVal(dynval::ListType(objType()))}}));
    ASSERT_EQ(diags.size(), 1u);
    // The context covers "xs[*]", bytes 0 to 5, and leaves out the attribute step after it.
    ExpectDiag(diags[0], {"Splat of null value",
                          "Splat expressions (with the * symbol) cannot be applied to null sequences.",
                          p.B.RangeOf("xs"), p.B.R(0, 5)});
    EXPECT_TRUE(Same(v, dynval::DynamicVal()));
  }
  {
    // A nested splat over attributes that are null in some elements gives
    // elements of different tuple types.
    dynval::Type inner = dynval::ObjectType({{"b", dynval::StringType()}});
    // The null attribute makes the inner splat an empty tuple, and the object makes it a tuple
    // with one string. The outer splat runs over a list, whose result elements need one common
    // type, so these two cannot be combined.
    Value xs = dynval::ListVal({dynval::ObjectVal({{"a", dynval::NullVal(inner)}}),
                                dynval::ObjectVal({{"a", dynval::ObjectVal({{"b", str("p")}})}})})
                   .value();
    Parsed p("xs[*].a[*].b");
    auto [v, diags] = p.Eval(Ctx({{"xs", xs.Mark("m")}}));
    ASSERT_EQ(diags.size(), 1u) << diags.Error();
    EXPECT_EQ(diags[0]->Summary, "Invalid nested splat expressions");
    auto splat = std::dynamic_pointer_cast<const vexlsyntax::SplatExpr>(p.E);
    ASSERT_NE(splat, nullptr);
    // The subject is the part applied to each element, since the conflict lies between its results
    // and not in the source.
    EXPECT_EQ(diags[0]->Subject, splat->Each->Range());
    EXPECT_EQ(diags[0]->Expression, nullptr);
    EXPECT_EQ(diags[0]->Context, p.Whole());
    EXPECT_TRUE(Same(v, dynval::DynamicVal()));
  }
  {
    // Every element is evaluated; the result is an unknown of the result type.
    Parsed p("xs[*].nope");
    // The attribute is missing on both elements, so two diagnostics show that the first failure
    // does not end the loop.
    auto [v, diags] = p.Eval(Ctx({{"xs", dynval::ListVal({obj("p"), obj("q")}).value()}}));
    EXPECT_EQ(diags.size(), 2u) << diags.Error();
    EXPECT_TRUE(v.type().IsList()) << v.DebugString();
    EXPECT_FALSE(v.IsKnown());
  }
}

// An expression that throws from inside a splat's element evaluation.
class Throwing final : public vexlsyntax::Expression {
 public:
  explicit Throwing(vexl::Range r) : r_(r) {}
  // The member functions Range and Value share their names with types, so the types have to be
  // written with their namespaces inside this class.
  vexl::Range Range() const override { return r_; }
  vexl::Range StartRange() const override { return r_; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>&) const override {
    throw std::runtime_error("boom");
  }
  // There is nothing below this node, so a walk ends here.
  void walkChildNodes(const vexlsyntax::WalkFunc&) const override {}

 private:
  vexl::Range r_;
};

TEST(SplatEval, BindingClearedAfterEvaluationAndThrow) {
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "xs[*]");
  // The anonymous symbol is passed both as the expression for each element and as the symbol to
  // bind, so the splat returns its elements unchanged.
  auto item = b.Anon(2);
  auto ctx = Ctx({{"xs", dynval::TupleVal({str("p")})}});
  auto splat = b.Splat(b.Ref("xs"), item, item, 2, 5);
  auto [v, diags] = splat->Value(ctx);
  EXPECT_TRUE(Same(v, dynval::TupleVal({str("p")})));
  // Evaluated outside the splat, the symbol must be fully unknown again. A leftover binding would
  // give "p" here.
  EXPECT_TRUE(Same(item->Value(ctx).first, dynval::DynamicVal()));

  auto throwing = std::make_shared<const Throwing>(b.R(2, 5));
  auto bad = b.Splat(b.Ref("xs"), throwing, item, 2, 5);
  // The symbol is already bound when the element expression throws, so the binding has to be
  // undone while the exception passes through. The next check uses the same context to confirm it.
  EXPECT_THROW((void)bad->Value(ctx), std::runtime_error);
  EXPECT_TRUE(Same(item->Value(ctx).first, dynval::DynamicVal()));
}

// Each death check runs its statement in a child process, so the first abort does not prevent the
// second check.
TEST(SplatEvalDeathTest, BindingWithoutContextStops) {
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "@");
  auto item = b.Anon(0);
  EXPECT_DEATH(item->SetValue(nullptr, str("p")), "can't setValue for a nil EvalContext");
  EXPECT_DEATH(item->ClearValue(nullptr), "can't clearValue for a nil EvalContext");
}

// One tree evaluated by several threads at once, each with its own context.
TEST(SplatEval, ConcurrentEvaluations) {
  Parsed p("xs[*].a");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Every thread fills its list with its own number, so a binding that leaked from one thread to
  // another would show up as a wrong text.
  for (int t = 0; t < 4; ++t) {
    // The loop counter is captured by value because it changes while threads start. The tree and
    // the counter of mismatches are captured by reference, which holds because the threads are
    // joined before the test returns.
    threads.emplace_back([&, t] {
      std::string mine = std::to_string(t);
      auto ctx = Ctx({{"xs", dynval::ListVal({obj(mine.c_str()), obj(mine.c_str())}).value()}});
      Value want = dynval::ListVal({str(mine.c_str()), str(mine.c_str())}).value();
      for (int i = 0; i < 200; ++i) {
        // Mismatches are counted atomically and checked once after the joins, so the threads need
        // no lock.
        if (!p.Eval(ctx).first.RawEquals(want)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Without a context the splat binds in a fresh one.
TEST(SplatEval, NoContext) {
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "[\"p\"][*]");
  auto item = b.Anon(5);
  // In the text ["p"][*] the tuple's brackets stand at 0 and 4, and the splat part runs from 5 to
  // 8.
  auto splat = b.Splat(b.Tuple({b.Lit(str("p"), 1, 4)}, 0, 4), item, item, 5, 8);
  auto [v, diags] = splat->Value(nullptr);
  EXPECT_TRUE(diags.empty()) << diags.Error();
  EXPECT_TRUE(Same(v, dynval::TupleVal({str("p")})));
}

}  // namespace
