// The static readings of the core package over native expressions.
#include "lib/vexl/static_analysis.h"

#include <gtest/gtest.h>

#include "lib/vexl/pos_test_util.h"
#include "lib/vexlsyntax/testtree_test_util.h"

namespace {

using vexlsyntax::testutil::TreeBuilder;

// Expects exactly one error with the given detail and subject. The ASSERT guards the reads of
// diags[0], but it returns from this helper only, so the calling test goes on after a failure.
void expectInvalid(const vexl::Diagnostics& diags, const std::string& detail, const vexl::Range& subject) {
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Severity, vexl::DiagError);
  EXPECT_EQ(diags[0]->Summary, "Invalid expression");
  EXPECT_EQ(diags[0]->Detail, detail);
  EXPECT_EQ(diags[0]->Subject, subject);
}

const std::string kTraversalDetail =
    "A single static variable reference is required: only attribute access and indexing with constant keys. No "
    "calculations, function calls, template expressions, etc are allowed here.";

TEST(StaticAnalysis, Lists) {
  TreeBuilder b("t.vexl", "[] [a, b] f(x) {}");
  auto [empty, none] = vexl::ExprList(b.Tuple({}, 0, 1));
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(none.empty()) << "an empty constructor is still a list";
  // The numbers are the byte offsets of the two brackets in the builder's text: "[" at 3 and "]"
  // at 8.
  auto [two, ok] = vexl::ExprList(b.Tuple({b.Ref("a"), b.Ref("b")}, 3, 8));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1]->Range(), b.RangeOf("b"));
  auto call = b.Call("f", 10, {b.Ref("x")}, 11, 13);
  auto [notList, diags] = vexl::ExprList(call);
  EXPECT_TRUE(notList.empty());
  // The subject [10, 12) is the text "f(", the name through the opening parenthesis, and not the
  // whole call [10, 14).
  expectInvalid(diags, "A static list expression is required.", b.R(10, 12));
}

TEST(StaticAnalysis, Maps) {
  TreeBuilder b("t.vexl", "{} {a = 1} [x]");
  auto [empty, none] = vexl::ExprMap(b.Object({}, 0, 1));
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(none.empty());
  auto obj = b.Object({{b.Ref("a"), b.Lit(dynval::NumberIntVal(1), 8, 9)}}, 3, 9);
  auto [items, ok] = vexl::ExprMap(obj);
  ASSERT_EQ(items.size(), 1u);
  // The builder wraps the plain reference in an object key expression, and the key still reads as
  // the bare word.
  EXPECT_EQ(vexl::ExprAsKeyword(items[0].Key), "a");
  EXPECT_TRUE(items[0].Value->Value(nullptr).first.RawEquals(dynval::NumberIntVal(1)));
  auto [notMap, diags] = vexl::ExprMap(b.Tuple({b.Ref("x")}, 11, 13));
  // A tuple is reported at its opening bracket alone, [11, 12), and not over all of [11, 14).
  expectInvalid(diags, "A static map expression is required.", b.R(11, 12));
}

TEST(StaticAnalysis, Calls) {
  TreeBuilder b("t.vexl", "ns::f(a, b...) 1");
  auto call = b.Call("ns::f", 0, {b.Ref("a"), b.Ref("b")}, 5, 13, true);
  auto [sc, ok] = vexl::ExprCall(call);
  ASSERT_TRUE(sc);
  EXPECT_TRUE(ok.empty());
  EXPECT_EQ(sc->Name, "ns::f");
  EXPECT_EQ(sc->NameRange, b.R(0, 5));
  // ArgsRange takes in both parentheses, from "(" at 5 to just past ")" at 13, so the "..." lies
  // inside it.
  EXPECT_EQ(sc->ArgsRange, b.R(5, 14));
  ASSERT_EQ(sc->Arguments.size(), 2u);
  EXPECT_EQ(sc->Arguments[0]->Range(), b.RangeOf("a"));
  EXPECT_EQ(call->Range(), b.R(0, 14));
  EXPECT_EQ(call->StartRange(), b.R(0, 6));
  auto [none, diags] = vexl::ExprCall(b.Lit(dynval::NumberIntVal(1), 15, 16));
  EXPECT_FALSE(none);
  expectInvalid(diags, "A static function call is required.", b.R(15, 16));
}

TEST(StaticAnalysis, Traversals) {
  TreeBuilder b("t.vexl", "a.b[0] (a.b) x + y f(x).z q.r.s");
  auto [t, ok] = vexl::AbsTraversalForExpr(b.Ref("a.b[0]"));
  EXPECT_TRUE(ok.empty());
  // The three steps are the root a, the attribute b and the index 0.
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.SourceRange(), b.RangeOf("a.b[0]"));

  // Occurrence 1 is the "a.b" inside the parentheses; occurrence 0 is the start of "a.b[0]".
  auto paren = b.Paren(b.Ref("a.b", 1));
  auto [none1, d1] = vexl::AbsTraversalForExpr(paren);
  expectInvalid(d1, kTraversalDetail, b.RangeOf("(a.b)"));  // parentheses included

  auto sum = b.Binary(b.Ref("x"), vexlsyntax::OpAdd(), b.Ref("y"));
  auto [none2, d2] = vexl::AbsTraversalForExpr(sum);
  expectInvalid(d2, kTraversalDetail, b.RangeOf("x + y"));

  int64_t call = b.Find("f(x)");
  // The second "x" is the argument, as the first is the operand in "x + y". The relative part ".z"
  // covers the two bytes after the closing parenthesis.
  auto rel = b.Rel(b.Call("f", call, {b.Ref("x", 1)}, call + 1, call + 3), call + 4, call + 6);
  auto [none3, d3] = vexl::AbsTraversalForExpr(rel);
  EXPECT_EQ(d3.size(), 1u) << "a relative traversal over a call is no static reference";

  int64_t q = b.Find("q.r.s");
  // The source is q.r and the relative part is ".s". The two are joined into one absolute
  // traversal, so this counts as static where the same kind of node over a call does not.
  auto joined = b.Rel(b.Ref(q, q + 3), q + 3, q + 5);
  auto [qt, d4] = vexl::AbsTraversalForExpr(joined);
  EXPECT_TRUE(d4.empty());
  ASSERT_EQ(qt.size(), 3u);
  EXPECT_EQ(qt.RootName(), "q");
  EXPECT_EQ(static_cast<const vexl::TraverseAttr&>(*qt[2]).Name, "s");
}

TEST(StaticAnalysis, Keywords) {
  TreeBuilder b("t.vexl", "foo true false null a.b \"s\" 1 (k)");
  struct Case {
    const char* name;
    vexl::ExpressionPtr expr;
    std::string want;
  };
  // An empty want means the expression is no keyword. Literal true, false and null read as words,
  // null whatever its type, but an unknown or marked bool does not. An object key passes its name
  // through unless it is forced to be non-literal, which rules out even a bare name.
  const Case cases[] = {
      {"bare name", b.Ref("foo"), "foo"},
      {"true", b.Lit(dynval::True(), 4, 8), "true"},
      {"false", b.Lit(dynval::False(), 9, 14), "false"},
      {"null", b.Lit(dynval::NullVal(dynval::DynamicPseudoType()), 15, 19), "null"},
      {"typed null", b.Lit(dynval::NullVal(dynval::StringType()), 15, 19), "null"},
      {"attribute step", b.Ref("a.b"), ""},
      {"string literal", b.Lit(dynval::StringVal("s"), 24, 27), ""},
      {"number", b.Lit(dynval::NumberIntVal(1), 28, 29), ""},
      {"unknown bool", b.Lit(dynval::UnknownVal(dynval::BoolType()), 4, 8), ""},
      {"marked true", b.Lit(dynval::True().Mark("m"), 4, 8), ""},
      {"object key", b.Key(b.Ref("foo")), "foo"},
      {"forced key", b.Key(b.Paren(b.Ref("k")), true), ""},
      {"forced bare key", b.Key(b.Ref("k"), true), ""},
      {"parenthesised name", b.Paren(b.Ref("k")), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexl::ExprAsKeyword(c.expr), c.want) << c.name;
  }
  // A null literal also converts to a traversal, with a single step that covers the literal's own
  // text.
  auto [nullTrav, diags] = vexl::AbsTraversalForExpr(b.Lit(dynval::NullVal(dynval::DynamicPseudoType()), 15, 19));
  ASSERT_EQ(nullTrav.size(), 1u);
  EXPECT_EQ(nullTrav[0]->SourceRange(), b.RangeOf("null"));
}

// A core expression that only offers the probes a test gives it.
class Fake final : public vexl::Expression {
 public:
  explicit Fake(vexl::ExpressionPtr inner) : inner_(std::move(inner)) {}
  explicit Fake(vexl::Traversal t) : t_(std::move(t)) {}
  vexl::Range Range() const override { return {}; }
  vexl::Range StartRange() const override { return {}; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>&) const override {
    return {dynval::DynamicVal(), {}};
  }
  std::vector<vexl::Traversal> Variables() const override { return {}; }
  // Both probes are claimed however the object was built, so one made from a traversal answers
  // UnwrapExpression with null, and one made from an expression answers AsTraversal with nullopt.
  // Code that asks must take such an empty answer as a no.
  unsigned Probes() const override { return vexl::ProbeTraversal | vexl::ProbeUnwrap; }
  std::optional<vexl::Traversal> AsTraversal() const override { return t_; }
  vexl::ExpressionPtr UnwrapExpression() const override { return inner_; }

 private:
  std::optional<vexl::Traversal> t_{};
  vexl::ExpressionPtr inner_{};
};

TEST(StaticAnalysis, Unwrapping) {
  TreeBuilder b("t.vexl", "[x]");
  auto tuple = b.Tuple({b.Ref("x")}, 0, 2);
  auto isTuple = [](const vexl::Expression& e) { return dynamic_cast<const vexlsyntax::TupleConsExpr*>(&e) != nullptr; };
  // The predicate is tried on the expression itself first, so a match needs no unwrapping and
  // gives back the same pointer.
  EXPECT_EQ(vexl::UnwrapExpressionUntil(tuple, isTuple), tuple);
  EXPECT_EQ(vexl::UnwrapExpressionUntil(b.Ref("x"), isTuple), nullptr) << "native expressions do not unwrap";
  EXPECT_EQ(vexl::UnwrapExpressionUntil(b.Key(tuple, false), isTuple), nullptr) << "nor does the key that wraps one";
  auto wrapper = std::make_shared<Fake>(tuple);
  EXPECT_EQ(vexl::UnwrapExpressionUntil(wrapper, isTuple), tuple);
  // Two layers lie around the tuple here, so ExprList has to unwrap repeatedly and not just once.
  auto [list, diags] = vexl::ExprList(std::make_shared<Fake>(wrapper));
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(list.size(), 1u);
  // A wrapper that unwraps to nothing ends the search with null.
  EXPECT_EQ(vexl::UnwrapExpressionUntil(std::make_shared<Fake>(vexl::ExpressionPtr()), isTuple), nullptr);
}

TEST(StaticAnalysisDeathTest, KeywordOfOneRelativeStep) {
  // The first step is an attribute and not a root, which makes the traversal relative. It has just
  // one step, the length a keyword has, so the call gets as far as asking for a root name and
  // stops the program.
  vexl::Traversal rel{std::make_shared<vexl::TraverseAttr>("a", vexl::Range{})};
  auto fake = std::make_shared<Fake>(rel);
  EXPECT_DEATH((void)vexl::ExprAsKeyword(fake), "can't use RootName on a relative traversal");
}

}  // namespace
