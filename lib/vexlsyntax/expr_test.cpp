// Node shapes: ranges, start ranges, the evaluations that are plain
// look-ups, and the operations table.
#include <gtest/gtest.h>

#include <thread>

#include "lib/vexl/pos_test_util.h"
#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/testtree_test_util.h"

namespace {

using dynval::Value;
using vexlsyntax::testutil::TreeBuilder;

// Builds one node of each shape over a single source text and compares both ranges. Offsets are
// bytes from the start of the text and range ends are exclusive, so editing the text means
// checking the relative offsets again.
TEST(Nodes, RangesAndStartRanges) {
  TreeBuilder b("t.vexl", "c[k] (x) !y a * b [p] {q = 1} \"${t}\" u[*].v w ? 1 : 2");
  // In `c[k]` the brackets sit at offsets 1 and 3.
  auto idx = b.Index(b.Ref("c"), b.Ref("k"), 1, 3);
  auto paren = b.Paren(b.Ref("x"));
  auto unary = b.Unary(vexlsyntax::OpLogicalNot(), b.Find("!"), b.Ref("y"));
  auto binary = b.Binary(b.Ref("a"), vexlsyntax::OpMultiply(), b.Ref("b"));
  auto tuple = b.Tuple({b.Ref("p")}, b.Find("[p"), b.Find("p]") + 1);
  int64_t ob = b.Find("{q");
  // With `{` at 22, the value `1` covers 27 to 28 and the closing brace is at 28.
  auto obj = b.Object({{b.Ref("q"), b.Lit(dynval::NumberIntVal(1), ob + 5, ob + 6)}}, ob, ob + 6);
  int64_t tq = b.Find("\"${");
  auto wrap = b.Wrap(b.Ref("t"), tq, tq + 6);
  auto tmpl = b.Template({b.Ref("t")}, tq, tq + 6);
  int64_t us = b.Find("u[*]");
  // With `u` at 37 the marker `[*]` covers 38 to 41. The symbol has an empty range at 41, right
  // behind it, and `.v` covers 41 to 43.
  auto item = b.Anon(us + 4);
  auto splat = b.Splat(b.Ref("u"), b.Rel(item, us + 4, us + 6), item, us + 1, us + 4);
  int64_t w = b.Find("w ?");
  auto cond = b.Cond(b.Ref("w"), b.Lit(dynval::NumberIntVal(1), w + 4, w + 5), b.Lit(dynval::NumberIntVal(2), w + 8, w + 9));

  struct Case {
    const char* name;
    vexl::ExpressionPtr e;
    vexl::Range range;
    vexl::Range start;
  };
  // Several nodes start elsewhere than their range does: parentheses at the inner expression, an
  // index at its bracket, a splat at its marker and a template at its first part. The wrap and the
  // template share one text to show that difference. Tuple brackets are located through `[p`,
  // because a plain `[` is first found in `c[k]`.
  const Case cases[] = {
      {"index", idx, b.RangeOf("c[k]"), b.RangeOf("[")},
      {"parentheses", paren, b.RangeOf("(x)"), b.RangeOf("x")},
      {"unary", unary, b.RangeOf("!y"), b.RangeOf("!")},
      {"binary", binary, b.RangeOf("a * b"), b.RangeOf("a")},
      {"tuple", tuple, b.RangeOf("[p]"), b.R(b.Find("[p"), b.Find("[p") + 1)},
      {"object", obj, b.RangeOf("{q = 1}"), b.R(ob, ob + 1)},
      {"object key", obj->Items[0].KeyExpr, b.RangeOf("q"), b.RangeOf("q")},
      {"template wrap", wrap, b.RangeOf("\"${t}\""), b.RangeOf("\"${t}\"")},
      {"template", tmpl, b.RangeOf("\"${t}\""), b.RangeOf("t")},
      {"template join", b.Join(tuple), b.RangeOf("[p]"), b.R(b.Find("[p"), b.Find("[p") + 1)},
      {"splat", splat, b.RangeOf("u[*].v"), b.RangeOf("[*]")},
      {"conditional", cond, b.RangeOf("w ? 1 : 2"), b.RangeOf("w")},
      {"anonymous symbol", item, b.R(us + 4, us + 4), b.R(us + 4, us + 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.e->Range(), c.range);
    EXPECT_EQ(c.e->StartRange(), c.start);
  }
  // The range includes the closing bracket, so offsets 1 and 3 give 1 to 4.
  EXPECT_EQ(idx->BracketRange, b.RangeOf("[k]"));
}

TEST(Nodes, TraversalEvaluation) {
  TreeBuilder b("t.vexl", "a.b (a.b) nope m[k] 1");
  auto ctx = std::make_shared<vexl::EvalContext>();
  // The map `m` has only the key `x` while `k` holds `y`, so `m[k]` is certain to fail.
  ctx->Variables = std::map<std::string, Value>{
      {"a", dynval::ObjectVal({{"b", dynval::StringVal("B")}})},
      {"m", *dynval::MapVal({{"x", dynval::NumberIntVal(1)}})},
      {"k", dynval::StringVal("y")},
  };

  auto lit = b.Lit(dynval::NumberIntVal(1), 20, 21);
  // A literal needs no context, so null is passed.
  auto [one, none] = lit->Value(nullptr);
  EXPECT_TRUE(one.RawEquals(dynval::NumberIntVal(1)));
  EXPECT_TRUE(none.empty());

  auto ref = b.Ref("a.b");
  auto paren = b.Paren(b.Ref("a.b", 1));
  EXPECT_EQ(ref->Value(ctx).first.AsString(), "B");
  EXPECT_EQ(paren->Value(ctx).first.AsString(), "B");
  // Two steps, `a` and `.b`, still count as one variable reference.
  EXPECT_EQ(ref->Variables().size(), 1u);

  auto nope = b.Ref("nope");
  auto [v, diags] = nope->Value(ctx);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Summary, "Unknown variable");
  EXPECT_EQ(diags[0]->Expression, nope) << "the reference node is attached";
  EXPECT_EQ(diags[0]->EvalContext, ctx);

  auto idx = b.Index(b.Ref("m"), b.Ref("k"), b.Find("["), b.Find("]"));
  auto [iv, idiags] = idx->Value(ctx);
  ASSERT_EQ(idiags.size(), 1u);
  EXPECT_EQ(idiags[0]->Subject, b.RangeOf("[k]")) << "the brackets and key, not the collection";
  EXPECT_EQ(idiags[0]->Expression, idx);

  // Collection, key, then indexing: each failure in that order.
  auto bad = b.Index(b.Ref("nope"), b.Ref("nope"), b.Find("["), b.Find("]"));
  auto [bv, bdiags] = bad->Value(ctx);
  ASSERT_EQ(bdiags.size(), 2u) << "indexing the wholly unknown value reports nothing";
  EXPECT_EQ(bdiags[0]->Expression, bad->Collection);
  EXPECT_EQ(bdiags[1]->Expression, bad->Key);

  // The inner `a.b` gives the string `B`, and asking that string for an attribute `b` fails. The
  // step is placed on the second `.b` in the text, offsets 6 to 8.
  auto rel = b.Rel(b.Paren(b.Ref("a.b", 1)), b.Find(".b", 1), b.Find(".b", 1) + 2);
  auto [rv, rdiags] = rel->Value(ctx);
  ASSERT_EQ(rdiags.size(), 1u);
  EXPECT_EQ(rdiags[0]->Summary, "Unsupported attribute");
  EXPECT_EQ(rdiags[0]->Expression, rel);
}

// Covers reading, replacing and clearing bindings, and checks that two contexts do not see each
// other's values.
TEST(Nodes, AnonymousSymbolBindsPerContext) {
  TreeBuilder b("t.vexl", "x");
  auto item = b.Anon(0);
  auto c1 = std::make_shared<vexl::EvalContext>();
  auto c2 = std::make_shared<vexl::EvalContext>();
  EXPECT_TRUE(item->Value(c1).first.RawEquals(dynval::DynamicVal()));
  // Clearing before the first binding must be harmless, as the map is created only when a value is
  // set.
  item->ClearValue(c1.get());  // nothing bound yet
  item->SetValue(c1.get(), dynval::StringVal("one"));
  item->SetValue(c2.get(), dynval::StringVal("two"));
  EXPECT_EQ(item->Value(c1).first.AsString(), "one");
  EXPECT_EQ(item->Value(c2).first.AsString(), "two");
  // Reading without a context gives the wholly unknown value, whereas setting or clearing without
  // one stops the program.
  EXPECT_TRUE(item->Value(nullptr).first.RawEquals(dynval::DynamicVal()));
  item->SetValue(c1.get(), dynval::StringVal("again"));
  EXPECT_EQ(item->Value(c1).first.AsString(), "again");
  item->ClearValue(c1.get());
  EXPECT_TRUE(item->Value(c1).first.RawEquals(dynval::DynamicVal()));
  // Clearing `c1` must leave the binding of `c2` in place.
  EXPECT_EQ(item->Value(c2).first.AsString(), "two");

  // Several tasks bind and read at once, each with its own context.
  std::vector<std::thread> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.emplace_back([item, i] {
      auto ctx = std::make_shared<vexl::EvalContext>();
      for (int n = 0; n < 200; ++n) {
        // Each task uses its own number range, 0 to 199 for the first and 1000 to 1199 for the
        // second, so a value leaking in from another task would fail the comparison.
        item->SetValue(ctx.get(), dynval::NumberIntVal(i * 1000 + n));
        EXPECT_TRUE(item->Value(ctx).first.RawEquals(dynval::NumberIntVal(i * 1000 + n)));
        item->ClearValue(ctx.get());
      }
    });
  }
  // A thread that is still joinable when destroyed terminates the program, so each is joined
  // before the vector goes.
  for (auto& t : tasks) t.join();
}

TEST(Nodes, SyntaxErrorAndPending) {
  TreeBuilder b("t.vexl", "f(x) ?");
  vexl::Diagnostics parse;
  parse.Append(vexl::Diagnostic{.Severity = vexl::DiagError, .Summary = "Invalid expression"});
  auto broken = b.SyntaxError(dynval::UnknownVal(dynval::StringType()), parse, 5, 6);
  // The placeholder and its diagnostics are stored in the node, so no context is needed.
  auto [pv, pdiags] = broken->Value(nullptr);
  EXPECT_TRUE(pv.RawEquals(dynval::UnknownVal(dynval::StringType())));
  EXPECT_EQ(pdiags.size(), 1u);
  EXPECT_EQ(pdiags[0], parse[0]);

  auto call = b.Call("f", 0, {b.Ref("x")}, 1, 3);
  // Without a context the call fails as a whole: there is one diagnostic, with none added for the
  // argument `x`.
  auto [cv, cdiags] = call->Value(nullptr);
  EXPECT_TRUE(cv.RawEquals(dynval::DynamicVal()));
  ASSERT_EQ(cdiags.size(), 1u);
  EXPECT_EQ(cdiags[0]->Summary, "Function calls not allowed");
  EXPECT_EQ(cdiags[0]->Expression, call);
}

TEST(Operations, Table) {
  const auto& levels = vexlsyntax::BinaryOps();
  ASSERT_EQ(levels.size(), 6u);
  using vexlsyntax::TokenType;
  // Listed from the loosest binding level to the tightest, so `||` is level 0 and `*` is level 5.
  // A token's position decides how operators nest.
  const std::vector<std::vector<TokenType>> want = {
      {vexlsyntax::TokenOr},
      {vexlsyntax::TokenAnd},
      {vexlsyntax::TokenEqualOp, vexlsyntax::TokenNotEqual},
      {vexlsyntax::TokenGreaterThan, vexlsyntax::TokenGreaterThanEq, vexlsyntax::TokenLessThan,
       vexlsyntax::TokenLessThanEq},
      {vexlsyntax::TokenPlus, vexlsyntax::TokenMinus},
      {vexlsyntax::TokenStar, vexlsyntax::TokenSlash, vexlsyntax::TokenPercent},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    // Equal sizes together with the presence of each wanted token rule out extra operators in a
    // level.
    EXPECT_EQ(levels[i].size(), want[i].size()) << "level " << i;
    for (auto t : want[i]) EXPECT_TRUE(levels[i].count(t)) << "level " << i << " token " << t;
  }
  // Compares pointers: the binary minus must be the subtraction operation, as distinct from the
  // one-operand negation checked next.
  EXPECT_EQ(levels[4].at(vexlsyntax::TokenMinus), vexlsyntax::OpSubtract());
  EXPECT_EQ(vexlsyntax::OpNegate()->Impl.Params().size(), 1u);
  EXPECT_EQ(vexlsyntax::OpLogicalNot()->Impl.Params()[0].Name, "val");
  EXPECT_TRUE(vexlsyntax::OpEqual()->Impl.Params()[0].AllowNull);
  EXPECT_TRUE(vexlsyntax::OpGreaterThan()->Impl.Params()[1].AllowUnknown);
  EXPECT_FALSE(vexlsyntax::OpAdd()->Impl.Params()[0].AllowMarked);
  EXPECT_TRUE(vexlsyntax::OpAdd()->Type.Equals(dynval::NumberType()));
  EXPECT_TRUE(vexlsyntax::OpLessThan()->Type.Equals(dynval::BoolType()));
  EXPECT_TRUE(vexlsyntax::OpLogicalOr()->ShortCircuit);
  // An operation without a short circuit tests false here, which is how binary evaluation knows to
  // skip that step.
  EXPECT_FALSE(vexlsyntax::OpEqual()->ShortCircuit);
}

Value call(const vexlsyntax::Operation* op, std::vector<Value> args) {
  auto r = op->Impl.Call(std::move(args));
  // A non-fatal check is needed because the fatal kind cannot be used in a function that returns a
  // value. The error text is read only if the check fails.
  EXPECT_TRUE(r.ok()) << r.error().Text();
  return r.ok() ? *r : Value();
}

TEST(Operations, Implementations) {
  auto n = [](int64_t v) { return dynval::NumberIntVal(v); };
  EXPECT_TRUE(call(vexlsyntax::OpAdd(), {n(2), n(3)}).RawEquals(n(5)));
  EXPECT_TRUE(call(vexlsyntax::OpSubtract(), {n(2), n(3)}).RawEquals(n(-1)));
  EXPECT_TRUE(call(vexlsyntax::OpMultiply(), {n(2), n(3)}).RawEquals(n(6)));
  // The remainder takes the sign of the dividend: -5 is -1 times 3 plus -2, where rounding down
  // would have given 1.
  EXPECT_TRUE(call(vexlsyntax::OpModulo(), {n(-5), n(3)}).RawEquals(n(-2)));
  EXPECT_TRUE(call(vexlsyntax::OpNegate(), {n(4)}).RawEquals(n(-4)));
  // Calls the implementation directly, since the helper would count the expected failure as a test
  // failure.
  EXPECT_FALSE(vexlsyntax::OpDivide()->Impl.Call({n(0), n(0)}).ok());
  EXPECT_TRUE(call(vexlsyntax::OpGreaterThan(), {n(3), n(2)}).RawEquals(dynval::True()));
  EXPECT_TRUE(call(vexlsyntax::OpLessThanOrEqual(), {n(3), n(3)}).RawEquals(dynval::True()));
  // 3 < 2 is false, and the mark on one argument must reach the result.
  EXPECT_TRUE(call(vexlsyntax::OpLessThan(), {n(3), n(2).Mark("m")}).RawEquals(dynval::False().Mark("m")));
  EXPECT_TRUE(call(vexlsyntax::OpEqual(), {n(1), dynval::NumberFloatVal(1.0)}).RawEquals(dynval::True()));
  // The number 1 and the string `1` differ: equality converts neither side, while the integer 1
  // and the float 1.0 above are equal.
  EXPECT_TRUE(call(vexlsyntax::OpNotEqual(), {n(1), dynval::StringVal("1")}).RawEquals(dynval::True()));
  EXPECT_TRUE(call(vexlsyntax::OpLogicalNot(), {dynval::True()}).RawEquals(dynval::False()));
  EXPECT_TRUE(call(vexlsyntax::OpLogicalAnd(), {dynval::True(), dynval::False()}).RawEquals(dynval::False()));
}

TEST(Operations, ShortCircuits) {
  const Value t = dynval::True(), f = dynval::False(), u = dynval::UnknownVal(dynval::BoolType());
  const Value unknownNotNull = u.RefineNotNull();
  // Each set carries its own summary, so the one that comes back shows which operand's diagnostics
  // were kept.
  vexl::Diagnostics left, right, leftErr;
  left.Append(vexl::Diagnostic{.Severity = vexl::DiagWarning, .Summary = "left"});
  right.Append(vexl::Diagnostic{.Severity = vexl::DiagWarning, .Summary = "right"});
  leftErr.Append(vexl::Diagnostic{.Severity = vexl::DiagError, .Summary = "left error"});
  struct Case {
    const char* name;
    const vexlsyntax::Operation* op;
    Value l, r;
    const vexl::Diagnostics* ld;
    std::optional<Value> want;
    const char* diag;  // summary of the one diagnostic reported, when forced
  };
  // An empty `want` means nothing is forced and evaluation carries on to the error check and the
  // implementation. That happens when both operands are known and undecided, and also when both
  // are unknown but the left has an error. A null left operand of `&&` forces false, just as false
  // does.
  const Case cases[] = {
      {"or: both unknown", vexlsyntax::OpLogicalOr(), u, u, &left, unknownNotNull, "left"},
      {"or: both unknown, left error", vexlsyntax::OpLogicalOr(), u, u, &leftErr, std::nullopt, nullptr},
      {"or: left true", vexlsyntax::OpLogicalOr(), t, u, &left, t, "left"},
      {"or: right true", vexlsyntax::OpLogicalOr(), f, t, &left, t, "right"},
      {"or: left unknown, right false", vexlsyntax::OpLogicalOr(), u, f, &left, unknownNotNull, "left"},
      {"or: right unknown, left false", vexlsyntax::OpLogicalOr(), f, u, &left, unknownNotNull, "right"},
      {"or: both known false", vexlsyntax::OpLogicalOr(), f, f, &left, std::nullopt, nullptr},
      {"and: left false", vexlsyntax::OpLogicalAnd(), f, u, &left, f, "left"},
      {"and: left null", vexlsyntax::OpLogicalAnd(), dynval::NullVal(dynval::BoolType()), t, &left, f, "left"},
      {"and: right false", vexlsyntax::OpLogicalAnd(), t, f, &left, f, "right"},
      {"and: left unknown, right true", vexlsyntax::OpLogicalAnd(), u, t, &left, unknownNotNull, "left"},
      {"and: both true", vexlsyntax::OpLogicalAnd(), t, t, &left, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.op->ShortCircuit(c.l, c.r, *c.ld, right);
    // Fatal, because the lines below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // Cases that force nothing have a null `diag`, so there is no summary to compare.
    if (!got) continue;
    EXPECT_TRUE(got->first.RawEquals(*c.want)) << got->first.DebugString();
    ASSERT_EQ(got->second.size(), 1u);
    EXPECT_EQ(got->second[0]->Summary, c.diag);
  }
}

}  // namespace
