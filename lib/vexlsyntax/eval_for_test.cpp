/*
 * Evaluates for-expressions from source text and compares both the value and the diagnostics. Each
 * case is parsed into a tree, given a context built from its variables, and evaluated to a pair of
 * value and diagnostics. Successful forms, including marked and unknown inputs, are kept in one
 * table and single failures in another, where the expected source range is looked up by text after
 * parsing. The remaining tests cover what a table row cannot show well: which duplicate survives,
 * how an unknown key affects later keys, and what is skipped for a null collection.
 */
#include <gtest/gtest.h>

#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using namespace vexlsyntax::testutil;
using dynval::Value;

// Unwraps the result of ListVal so that table rows stay short. Rows that mix numbers and texts
// build a tuple instead.
Value list(std::vector<Value> v) { return dynval::ListVal(std::move(v)).value(); }
using vexlsyntax::testutil::str;
using vexlsyntax::testutil::num;

// Results of for-expressions over small collections, no diagnostics.
TEST(ForEval, Results) {
  struct Case {
    const char* src;
    Vars vars;
    Value want;
  };
  // The set is built as b, a, yet its row expects a, b, so results follow the set's own order. For
  // a set the key variable equals the element, which gives pairs such as ["a", "a"].
  Value set = dynval::SetVal({str("b"), str("a")}).value();
  // This is also built out of order and visited as a, b. Using its values as keys turns the
  // numbers 1 and 2 into the attribute names "1" and "2".
  Value map = dynval::MapVal({{"b", num(2)}, {"a", num(1)}}).value();
  // Empty collections give an empty tuple or object, and a mark on the collection moves to the
  // result. With the ellipsis, equal keys are grouped instead of rejected: the elements "a", "a"
  // become one attribute a holding ["a", "a"].
  std::vector<Case> cases = {
      {"[for x in xs: x]", {{"xs", dynval::ListValEmpty(dynval::StringType())}}, dynval::EmptyTupleVal()},
      {"{for x in xs: x => x}", {{"xs", dynval::ListValEmpty(dynval::StringType())}}, dynval::EmptyObjectVal()},
      {"[for x in xs: x]", {{"xs", dynval::ListValEmpty(dynval::StringType()).Mark("m")}},
       dynval::EmptyTupleVal().Mark("m")},
      {"[for k, v in xs: [k, v]]", {{"xs", set}},
       dynval::TupleVal({dynval::TupleVal({str("a"), str("a")}), dynval::TupleVal({str("b"), str("b")})})},
      {"[for k, v in xs: [k, v]]", {{"xs", list({str("p"), str("q")})}},
       dynval::TupleVal({dynval::TupleVal({num(0), str("p")}), dynval::TupleVal({num(1), str("q")})})},
      {"[for k, v in xs: k]", {{"xs", map}}, dynval::TupleVal({str("a"), str("b")})},
      {"{for k, v in xs: v => k}", {{"xs", map}}, dynval::ObjectVal({{"1", str("a")}, {"2", str("b")}})},
      {"[for x in xs: x if x != \"b\"]", {{"xs", list({str("a"), str("b"), str("c")})}},
       dynval::TupleVal({str("a"), str("c")})},
      {"{for x in xs: x => x...}", {{"xs", list({str("a"), str("a")})}},
       dynval::ObjectVal({{"a", dynval::TupleVal({str("a"), str("a")})}})},
      // The collection expression sees the outer x, the value the element.
      {"[for x in x: x]", {{"x", list({num(7)})}}, dynval::TupleVal({num(7)})},
      // A marked condition marks the result even when it filters everything.
      {"[for x in xs: x if c]", {{"xs", list({num(1)})}, {"c", dynval::False().Mark("c")}},
       dynval::EmptyTupleVal().Mark("c")},
      // Unknowns: a collection of unknown type gives no marks, an unknown
      // list keeps its marks.
      {"[for x in xs: x]", {{"xs", dynval::DynamicVal().Mark("m")}}, dynval::DynamicVal()},
      {"[for x in xs: x]", {{"xs", dynval::UnknownVal(dynval::ListType(dynval::StringType())).Mark("m")}},
       dynval::DynamicVal().Mark("m")},
      {"{for x in xs: x => x}", {{"xs", list({dynval::UnknownVal(dynval::StringType())})}}, dynval::DynamicVal()},
      // The bracketed form tests for an unknown before converting.
      {"[for x in xs: 1 if x]", {{"xs", list({dynval::UnknownVal(dynval::ListType(dynval::StringType()))})}},
       dynval::DynamicVal()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Parsed p(c.src);
    auto [v, diags] = p.Eval(Ctx(c.vars));
    EXPECT_FALSE(diags.HasErrors()) << diags.Error();
    EXPECT_TRUE(Same(v, c.want));
  }
}

// Problems with the collection, the condition and the keys.
TEST(ForEval, Errors) {
  // Occurrences count from 0 and include matches inside longer words. In "{for x in xs: x => x if
  // x}" the x of xs is number 1, the key is number 2 and the condition is number 4.
  struct Case {
    const char* src;
    Vars vars;
    const char* at;  // the subject's text
    int n;           // its occurrence
    WantDiag want;
  };
  std::vector<Case> cases = {
      {"[for x in xs: x]", {{"xs", dynval::NullVal(dynval::ListType(dynval::StringType()))}}, "xs", 0,
       {"Iteration over null value", "A null value cannot be used as the collection in a 'for' expression."}},
      {"[for x in xs: x]", {{"xs", str("abc")}}, "xs", 0,
       {"Iteration over non-iterable value",
        "A value of type string cannot be used as the collection in a 'for' expression."}},
      {"[for x in xs: x]", {{"xs", num(1)}}, "xs", 0,
       {"Iteration over non-iterable value",
        "A value of type number cannot be used as the collection in a 'for' expression."}},
      // Reported once, before any element.
      {"[for x in xs: nope if [1]]", {{"xs", list({num(1), num(2)})}}, "[1]", 0,
       {"Invalid 'for' condition", ""}},
      {"[for x in xs: x if null]", {{"xs", list({num(1)})}}, "null", 0,
       {"Condition is null", "The value of the 'if' clause must not be null."}},
      {"{for x in xs: x => x if x}",
       {{"xs", list({dynval::UnknownVal(dynval::ListType(dynval::StringType()))})}}, "x", 4,
       {"Invalid 'for' condition", ""}},
      {"{for x in xs: x => 1}", {{"xs", list({num(1), dynval::NullVal(dynval::NumberType())})}}, "x", 2,
       {"Invalid object key", "Key expression in 'for' expression must not produce a null value."}},
      {"{for x in xs: x => 1}", {{"xs", dynval::TupleVal({num(1), str("1")})}}, "x", 2,
       {"Duplicate object key",
        "Two different items produced the key \"1\" in this 'for' expression. If duplicates are expected, use "
        "the ellipsis (...) after the value expression to enable grouping by key."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Parsed p(c.src);
    auto [v, diags] = p.Eval(Ctx(c.vars));
    ASSERT_EQ(diags.size(), 1u) << diags.Error();
    // The row is const and its ranges are known only once the source is parsed, so a copy receives
    // the subject and the context.
    WantDiag w = c.want;
    w.Subject = p.B.RangeOf(c.at, c.n);
    w.Context = p.Whole();
    ExpectDiag(diags[0], w);
    // A duplicate key still produces an object from the values kept so far, so only the other
    // failures are expected to collapse to a fully unknown value.
    if (w.Summary != "Duplicate object key") {
      EXPECT_TRUE(Same(v, dynval::DynamicVal()));
    }
  }
}

// Without grouping the first value of a key stays; 1 and "1" collide.
TEST(ForEval, DuplicateKeepsFirst) {
  // The elements 1, "1" and "2" have indexes 0, 1 and 2. The first two both become key "1", so
  // index 0 stays, index 1 is reported, and "2" is still added afterwards. The context attached to
  // the diagnostic therefore has i equal to 1.
  Parsed p("{for i, x in xs: x => i}");
  auto [v, diags] = p.Eval(Ctx({{"xs", dynval::TupleVal({num(1), str("1"), str("2")})}}));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_TRUE(Same(v, dynval::ObjectVal({{"1", num(0)}, {"2", num(2)}})));
  // Reported in the element's own context.
  EXPECT_TRUE(Same(diags[0]->EvalContext->Variables->at("i"), num(1)));
}

// After an unknown key, a null key adds nothing; the result is unknown.
TEST(ForEval, UnknownKeyHidesLaterNull) {
  Parsed p("{for x in xs: x => 1}");
  // On its own the null key would be an "Invalid object key" error. Here the unknown key comes
  // first, so the absence of diagnostics depends on the order of these two elements.
  auto [v, diags] = p.Eval(
      Ctx({{"xs", dynval::TupleVal({dynval::UnknownVal(dynval::StringType()), dynval::NullVal(dynval::StringType())})}}));
  EXPECT_TRUE(diags.empty()) << diags.Error();
  EXPECT_TRUE(Same(v, dynval::DynamicVal()));
}

// The null collection evaluates neither condition nor values.
TEST(ForEval, NullCollectionEvaluatesNothingElse) {
  // Neither name is defined, so evaluating the condition or the value would add a diagnostic of
  // its own. The count of exactly one is what proves that they were skipped.
  Parsed p("[for x in xs: nope if alsonope]");
  auto [v, diags] = p.Eval(Ctx({{"xs", dynval::NullVal(dynval::ListType(dynval::StringType()))}}));
  ASSERT_EQ(diags.size(), 1u) << diags.Error();
  EXPECT_EQ(diags[0]->Summary, "Iteration over null value");
}

}  // namespace
