// Evaluation of conditionals: the result type, unknown conditions, the
// condition's errors and the texts of type mismatches.
#include <gtest/gtest.h>

#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using dynval::Type;
using dynval::Value;
using vexlsyntax::testutil::Ctx;
using vexlsyntax::testutil::ExpectDiag;
using vexlsyntax::testutil::Parsed;
using vexlsyntax::testutil::Same;

using vexlsyntax::testutil::num;
using vexlsyntax::testutil::str;
// Only the length matters: the lists of 2 and 4 supply the bounds that an unknown condition must
// combine.
Value strings(int n) {
  std::vector<Value> v(static_cast<size_t>(n), str("s"));
  return *dynval::ListVal(std::move(v));
}

// An unknown number, not null, within lo..hi inclusive.
Value bounded(int64_t lo, int64_t hi) {
  // Each true makes its bound inclusive. The expected values need this exact refinement, because a
  // plain unknown number would not state what evaluation is able to work out.
  return dynval::UnknownVal(dynval::NumberType())
      .Refine()
      .NotNull()
      .NumberRangeLowerBound(num(lo).AsNumber(), true)
      .NumberRangeUpperBound(num(hi).AsNumber(), true)
      .NewValue();
}

// The condition can be true, false, unknown, null or marked here. The marks have different names
// so that a result shows whether its mark came from the condition (mc, mt) or from a branch (mv).
std::shared_ptr<const vexl::EvalContext> condVars() {
  return Ctx({{"c", dynval::True()},
              {"f", dynval::False()},
              {"uc", dynval::UnknownVal(dynval::BoolType())},
              {"ul", dynval::UnknownVal(dynval::ListType(dynval::StringType()))},
              {"us", dynval::UnknownVal(dynval::StringType())},
              {"d", dynval::DynamicVal()},
              {"l2", strings(2)},
              {"l4", strings(4)},
              {"nc", dynval::NullVal(dynval::BoolType())},
              {"mc", dynval::UnknownVal(dynval::BoolType()).Mark("mc")},
              {"mt", dynval::True().Mark("mt")},
              {"mv", num(9).Mark("mv")}});
}

// Both branches shape the result even when only one is chosen: they settle its type, and their
// marks are kept. The diagnostics of the branch not chosen are dropped, so c ? 1 : nope succeeds.
TEST(EvalConditional, Results) {
  struct Case {
    const char* src;
    Value want;
  };
  // A null takes the other branch's type, and f ? "x" : 5 converts 5 to "5". With an unknown
  // condition the result covers both branches: 1 and 5 give a range from 1 to 5, and lists of 2
  // and 4 a length from 2 to 4. Since us might be null, its case must not claim "not null". An
  // unknown list as condition raises no type error here, unlike the known list in Errors. The
  // unchosen mv still adds its mark.
  const Case cases[] = {
      {"c ? null : 5", dynval::NullVal(dynval::NumberType())},
      {"f ? null : 5", num(5)},
      {"c ? 1 : nope", num(1)},
      {"uc ? 1 : 5",
       bounded(1, 5)},
      {"uc ? null : null", dynval::NullVal(dynval::DynamicPseudoType())},
      {"uc ? \"a\" : \"b\"", dynval::UnknownVal(dynval::StringType()).RefineNotNull()},
      {"uc ? us : \"b\"", dynval::UnknownVal(dynval::StringType())},
      {"uc ? l2 : l4",
       dynval::UnknownVal(dynval::ListType(dynval::StringType()))
           .Refine()
           .NotNull()
           .CollectionLengthLowerBound(2)
           .CollectionLengthUpperBound(4)
           .NewValue()},
      {"ul ? 1 : 2", bounded(1, 2)},
      {"mc ? 1 : 1", bounded(1, 1).Mark("mc")},
      {"mt ? 1 : mv", num(1).Mark("mt").Mark("mv")},
      {"uc ? d : 1", dynval::DynamicVal()},
      {"c ? \"x\" : d", str("x")},
      {"f ? \"x\" : 5", str("5")},
  };
  auto ctx = condVars();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto [v, diags] = Parsed(c.src).Eval(ctx);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(Same(v, c.want));
  }
}

TEST(EvalConditional, Errors) {
  auto ctx = condVars();
  struct Case {
    const char* src;
    const char* subject;
    const char* summary;
    const char* detail;
    Value want;
  };
  // A bad condition does not spoil the result type: both branches are numbers, so an unknown
  // number comes back. Only when the branches have no common type is the result dynamic. That
  // error's subject spans both branches, from the 1 to the end of l2.
  const Case cases[] = {
      {"nc ? 1 : 2", "nc", "Null condition", "The condition value is null. Conditions must either be true or false.",
       dynval::UnknownVal(dynval::NumberType())},
      {"l2 ? 1 : 2", "l2", "Incorrect condition type", "The condition expression must be of type bool.",
       dynval::UnknownVal(dynval::NumberType())},
      {"c ? 1 : l2", "1 : l2", "Inconsistent conditional result types",
       "The true and false result expressions must have consistent types. The 'true' value is number, but the "
       "'false' value is list of string.",
       dynval::DynamicVal()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Parsed p(c.src);
    auto [v, diags] = p.Eval(ctx);
    EXPECT_TRUE(Same(v, c.want));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {.Summary = c.summary, .Detail = c.detail, .Subject = p.B.RangeOf(c.subject), .Context = p.Whole()});
    EXPECT_EQ(diags[0]->EvalContext, ctx);
  }

  // The branch not chosen keeps its diagnostics; the chosen one reports.
  Parsed p("f ? 1 : nope");
  // Here nope is the chosen branch, so its error surfaces and the result is not known.
  auto [v, diags] = p.Eval(ctx);
  EXPECT_FALSE(v.IsKnown());
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Subject, p.B.RangeOf("nope"));
  // An unknown condition returns only its own diagnostics; a result of the
  // dynamic pseudo-type makes the result type dynamic.
  Parsed u("nope ? nope : l2");
  auto [mv, mdiags] = u.Eval(ctx);
  EXPECT_TRUE(Same(mv, dynval::DynamicVal()));
  ASSERT_EQ(mdiags.size(), 1u) << mdiags.Error();
  // Both uses of nope fail, but only one diagnostic is expected. The search finds the first
  // occurrence, so it must be the condition's.
  EXPECT_EQ(mdiags[0]->Subject, u.B.RangeOf("nope"));
}

// A set of numbers and a list of strings unify, permissively, to the set
// type; a list whose text is no number then fails to convert.
TEST(EvalConditional, ChosenResultOfTheWrongType) {
  // The list holds "x", which is no number, so converting it to a set of numbers fails only when
  // that branch is actually chosen.
  auto ctx = Ctx({{"c", dynval::True()},
                  {"f", dynval::False()},
                  {"s", *dynval::SetVal({num(1)})},
                  {"l", (*dynval::ListVal({str("x")})).Mark("ml")}});
  Parsed p("f ? s : l");
  auto [v, diags] = p.Eval(ctx);
  // The failed conversion still yields the unified type, as an unknown set of numbers. The mark
  // has to survive, or the failure would lose the fact that the value came from marked data.
  EXPECT_TRUE(Same(v, dynval::UnknownVal(dynval::SetType(dynval::NumberType())).Mark("ml"))) << "still marked";
  ASSERT_EQ(diags.size(), 1u);
  ExpectDiag(diags[0], {.Summary = "Inconsistent conditional result types", .Subject = p.B.RangeOf("l"), .Context = p.Whole()});
  EXPECT_TRUE(diags[0]->Detail.starts_with("The false result value has the wrong type: ")) << diags[0]->Detail;
  EXPECT_EQ(diags[0]->Expression->Range(), p.B.RangeOf("l"));

  // With s chosen the list is never converted, so its bad element causes no error, yet its mark
  // still reaches the result.
  auto [tv, tdiags] = Parsed("c ? s : l").Eval(ctx);
  EXPECT_TRUE(tdiags.empty());
  EXPECT_TRUE(Same(tv, (*dynval::SetVal({num(1)})).Mark("ml")));
}

// Calls the describing function directly on pairs of types, without evaluating anything. Each pair
// is one for which no common type is expected.
TEST(EvalConditional, MismatchTexts) {
  const Type num_ = dynval::NumberType();
  const Type s = dynval::StringType();
  const Type ab = dynval::ObjectType({{"a", num_}, {"b", num_}});
  const Type b = dynval::ObjectType({{"b", num_}});
  const Type aStr = dynval::ObjectType({{"a", s}});
  const Type aList = dynval::ObjectType({{"a", dynval::ListType(s)}});
  struct Case {
    Type t, f;
    std::string want;
  };
  // Attribute differences are tried in both directions, since the wording depends on which side
  // lacks "a". Tuple elements count from zero, so "element 1" is the second. One collection level
  // is described in detail, as in a list of objects; a map of lists of objects nests deeper and
  // falls back to the general sentence.
  const Case cases[] = {
      {ab, b, "The 'true' value includes object attribute \"a\", which is absent in the 'false' value"},
      {b, ab, "The 'false' value includes object attribute \"a\", which is absent in the 'true' value"},
      {aStr, aList, "Type mismatch for object attribute \"a\": The 'true' value is string, but the 'false' value is list of string"},
      {dynval::TupleType({s}), dynval::TupleType({s, s}), "The 'true' tuple has length 1, but the 'false' tuple has length 2"},
      {dynval::TupleType({s, s}), dynval::TupleType({s, dynval::ListType(s)}),
       "Type mismatch for tuple element 1: The 'true' value is string, but the 'false' value is list of string"},
      {dynval::ListType(aStr), dynval::ListType(aList),
       "Mismatched list element types: Type mismatch for object attribute \"a\": The 'true' value is string, but the "
       "'false' value is list of string"},
      {dynval::MapType(dynval::ListType(aStr)), dynval::MapType(dynval::ListType(aList)),
       "At least one deeply-nested attribute or element is not compatible across both the 'true' and the 'false' value"},
      {num_, dynval::ListType(s), "The 'true' value is number, but the 'false' value is list of string"},
  };
  for (const auto& c : cases) EXPECT_EQ(vexlsyntax::describeConditionalTypeMismatch(c.t, c.f), c.want);
}

}  // namespace
