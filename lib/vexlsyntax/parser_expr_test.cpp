// Expressions through ParseExpression: grouping, traversals, terms and the
// errors of each.
#include <gtest/gtest.h>

#include <string>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/operation.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "lib/vexlsyntax/parser_test_util.h"
#include "platform/dynval/number.h"

namespace vexlsyntax {
namespace {

using testutil::diagString;
using testutil::ExprCase;
using testutil::expectParse;
using testutil::parseExpr;
using testutil::rng;

// Runs one source string through the parser and checks the resulting tree and diagnostics
// together. Each case holds the source, the tree in prefix form and the diagnostics, where an
// empty last string means that none are expected. A diagnostic is written as summary@subject, with
// /context after it when it has one, and several are joined by "; ". Ranges read
// line,column-line,column with the end column exclusive. The single tests further down check what
// a dump leaves out, such as node identity, ranges and detail texts.
class ExprTable : public ::testing::TestWithParam<ExprCase> {};

TEST_P(ExprTable, Parses) {
  expectParse(GetParam(), parseExpr(GetParam().src));
}

// Grouping comes from the level at which binaryLevels meets an operator. In "a - b - c" the loop
// holds the first minus as pending with b as its right side; the second minus makes it build (- a
// b), which becomes the left side of the next node. The conditional instead reads its false branch
// with ParseExpression, so a second "?" nests to the right. A unary operand takes its traversal
// steps but no binary operator, hence (neg a.b) but (* (neg a) b).
INSTANTIATE_TEST_SUITE_P(Operators, ExprTable,
                         ::testing::Values(
                             ExprCase{"a || b && c", "(|| a (&& b c))", ""},
                             ExprCase{"a && b || c", "(|| (&& a b) c)", ""},
                             ExprCase{"a + b * c - d", "(- (+ a (* b c)) d)", ""},
                             ExprCase{"a - b - c", "(- (- a b) c)", ""},
                             ExprCase{"a / b % c * d", "(* (% (/ a b) c) d)", ""},
                             ExprCase{"a < b < c", "(< (< a b) c)", ""},
                             ExprCase{"a == b != c", "(!= (== a b) c)", ""},
                             ExprCase{"a >= b == c <= d", "(== (>= a b) (<= c d))", ""},
                             ExprCase{"a > b + 1", "(> a (+ b 1))", ""},
                             ExprCase{"a ? b : c ? d : e", "(? a b (? c d e))", ""},
                             ExprCase{"a ? b ? c : d : e", "(? a (? b c d) e)", ""},
                             ExprCase{"a || b ? c + d : e", "(? (|| a b) (+ c d) e)", ""},
                             ExprCase{"-a.b", "(neg a.b)", ""},
                             ExprCase{"-a * b", "(* (neg a) b)", ""},
                             ExprCase{"--1", "(neg (neg 1))", ""},
                             ExprCase{"!a && !b", "(&& (! a) (! b))", ""},
                             ExprCase{"a - -1", "(- a (neg 1))", ""},
                             ExprCase{"(a + b) * c", "(* paren((+ a b)) c)", ""},
                             ExprCase{"(a\n+ b)", "paren((+ a b))", ""},
                             ExprCase{"a +\n b", "(+ a b)", ""},
                             ExprCase{"a + # note\n b", "(+ a b)", ""},
                             ExprCase{"a /* x */ * b", "(* a b)", ""}));

// Keywords are matched on the whole identifier, with case, so True and nulls are plain variable
// references. null.a puts a step on a literal, which is no traversal to extend, so a relative
// traversal wraps it. A template that is a single interpolation becomes a wrap node; any literal
// text beside the interpolation keeps it a template.
INSTANTIATE_TEST_SUITE_P(Terms, ExprTable,
                         ::testing::Values(ExprCase{"true", "true", ""}, ExprCase{"false", "false", ""},
                                           ExprCase{"null", "null", ""}, ExprCase{"True", "True", ""},
                                           ExprCase{"nulls", "nulls", ""}, ExprCase{"null.a", "rel(null).a", ""},
                                           ExprCase{"1.5", "1.5", ""}, ExprCase{"\"abc\"", "template(\"abc\")", ""},
                                           ExprCase{"\"${a}\"", "wrap(a)", ""},
                                           ExprCase{"\"x${a}\"", "template(\"x\", a)", ""},
                                           ExprCase{"\"\"", "template(\"\")", ""},
                                           ExprCase{"\"${1}x${\"y\"}z\"", "template(1, \"x\", template(\"y\"), \"z\")", ""}));

// A literal key, or a template of one literal, becomes a traversal step; any other key makes an
// index node, even -1, which is a negation applied to 1. The two splats differ in reach: a[*].b[0]
// takes both steps into the part applied to each element, while a.*.b[0] stops at the bracket, so
// [0] indexes the result of the whole splat.
INSTANTIATE_TEST_SUITE_P(
    Traversals, ExprTable,
    ::testing::Values(ExprCase{"a.b[0].c", "a.b[0].c", ""}, ExprCase{"a[b].c", "rel(index(a, b)).c", ""},
                      ExprCase{"a[\"k\"]", "a[\"k\"]", ""}, ExprCase{"a[null]", "a[null]", ""},
                      ExprCase{"a[true]", "a[true]", ""}, ExprCase{"a[\"${k}\"]", "index(a, wrap(k))", ""},
                      ExprCase{"a[\"x${k}\"]", "index(a, template(\"x\", k))", ""},
                      ExprCase{"a[-1]", "index(a, (neg 1))", ""}, ExprCase{"a[\n0\n]", "a[0]", ""},
                      ExprCase{"a.0", "a[0]", ""}, ExprCase{"(a).b[1]", "rel(paren(a)).b[1]", ""},
                      ExprCase{"a[*]", "splat(a, @)", ""}, ExprCase{"a[*].b.c", "splat(a, rel(@).b.c)", ""},
                      ExprCase{"a[*].b[0]", "splat(a, rel(@).b[0])", ""},
                      ExprCase{"a[*][*]", "splat(a, splat(@, @))", ""},
                      ExprCase{"a.*.b.0", "splat(a, rel(@).b[0])", ""}, ExprCase{"a.*", "splat(a, @)", ""},
                      ExprCase{"a.*.b[0]", "rel(splat(a, rel(@).b))[0]", ""},
                      ExprCase{"a.b.*.c", "splat(a.b, rel(@).c)", ""}));

// Whether parsing goes on depends on recovery. In "a[1 2] + b" the missing bracket starts it, so
// the step a[1] is kept but "+ b" is never joined on. A bad number only reports, so "1.5.6 + 1"
// still gives an addition. "a ? b c" reports twice because the token found in place of the colon
// is only peeked at and is met again as an extra character.
INSTANTIATE_TEST_SUITE_P(
    Errors, ExprTable,
    ::testing::Values(
        ExprCase{"", "?", "Missing expression@1,1-1,1"},
        ExprCase{"a b", "a", "Extra characters after expression@1,3-1,4"},
        ExprCase{"a b c d", "a", "Extra characters after expression@1,3-1,4"},
        ExprCase{"(a", "paren(a)", "Unbalanced parentheses@1,3-1,3/1,1-1,3"},
        ExprCase{"(a b)", "paren(a)", "Unbalanced parentheses@1,4-1,5/1,1-1,5"},
        ExprCase{"(a +)", "a", "Invalid expression@1,5-1,6"}, ExprCase{")", "?", "Invalid expression@1,1-1,2"},
        ExprCase{"a +", "a", "Missing expression@1,4-1,4"},
        ExprCase{"a ? b", "a", "Missing false expression in conditional@1,6-1,6/1,1-1,6"},
        ExprCase{"a ? b c", "a",
                 "Missing false expression in conditional@1,7-1,8/1,1-1,8; Extra characters after expression@1,7-1,8"},
        ExprCase{"a ? : c", "a", "Invalid expression@1,5-1,6"}, ExprCase{"a.", "error", "Invalid attribute name@1,3-1,3"},
        ExprCase{"a.0.1", "a[?]", "Invalid legacy index syntax@1,3-1,6"},
        ExprCase{"a.*.0.1", "splat(a, rel(@)[?])", "Invalid legacy index syntax@1,3-1,4"},
        ExprCase{"a.*.*", "a", "Nested splat expression not allowed@1,5-1,6"},
        ExprCase{"a.*.\"b\"", "a", "Invalid attribute name@1,3-1,4"},
        ExprCase{"a[1", "a[1]", "Missing close bracket on index@1,4-1,4"},
        ExprCase{"a[1 2] + b", "a[1]", "Missing close bracket on index@1,5-1,6"},
        ExprCase{"a[*", "splat(a, @)", "Missing close bracket on splat index@1,4-1,4"},
        ExprCase{"a[)]", "a[?]", "Invalid expression@1,3-1,4"},
        ExprCase{"1..2", "?number", "Invalid number literal@1,1-1,5"},
        ExprCase{"1.5.6 + 1", "(+ ?number 1)", "Invalid number literal@1,1-1,6"},
        ExprCase{"1e5e5", "?number", "Invalid number literal@1,1-1,6"},
        ExprCase{"a.1e5e5", "a[?number]", "Invalid number literal@1,3-1,8"}));

// The number token after the dot is "0.1" as a whole; its detail is filled from the bytes on
// either side of the first ".", giving [0][1].
TEST(ParseExpression, LegacyIndexDetails) {
  auto res = parseExpr("a.0.1");
  ASSERT_EQ(res.Diags.size(), 1u);
  EXPECT_EQ(res.Diags[0]->Detail,
            "When using the legacy index syntax, chaining two indexes together is not permitted. Use the proper index "
            "syntax instead, like [0][1].");
  // Behind an attribute-only splat the same check picks the wording with [*], and "2.3" gives
  // [2][3].
  res = parseExpr("a.*.2.3");
  ASSERT_EQ(res.Diags.size(), 1u);
  EXPECT_EQ(res.Diags[0]->Detail,
            "When using the legacy index syntax, chaining two indexes together is not permitted. Use the proper index "
            "syntax with a full splat expression [*] instead, like [2][3].");
}

TEST(ParseExpression, TraversalShapesAndRanges) {
  auto res = parseExpr("a.b[0].c");
  auto scope = std::dynamic_pointer_cast<const ScopeTraversalExpr>(res.Expr);
  ASSERT_NE(scope, nullptr);
  vexl::Traversal trav = scope->Traversal();
  // The root counts as a step: a, .b, [0] and .c make four.
  ASSERT_EQ(trav.size(), 4u);
  EXPECT_EQ(scope->StepCount(), 4u);
  // Each appended step widens the one scope node in place, so its range ends after the eighth
  // column.
  EXPECT_EQ(rng(scope->SrcRange), "1,1-1,9");
  EXPECT_NE(dynamic_cast<const vexl::TraverseRoot*>(trav[0].get()), nullptr);
  EXPECT_EQ(rng(trav[1]->SourceRange()), "1,2-1,4");  // ".b"
  EXPECT_EQ(rng(trav[2]->SourceRange()), "1,4-1,7");  // "[0]"
  auto idx = dynamic_cast<const vexl::TraverseIndex*>(trav[2].get());
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx->Key.AsNumber(), dynval::Number::FromInt64(0));

  // The key b is not a literal, so the scope traversal ends at a. The index node becomes the
  // source of a new relative traversal that holds .c.
  res = parseExpr("a[b].c");
  auto rel = std::dynamic_pointer_cast<const RelativeTraversalExpr>(res.Expr);
  ASSERT_NE(rel, nullptr);
  auto index = std::dynamic_pointer_cast<const IndexExpr>(rel->Source.shared());
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(rng(index->SrcRange), "1,1-1,5");
  // The index node is given only the range of both brackets; the opening one is its first byte.
  EXPECT_EQ(rng(index->OpenRange()), "1,2-1,3");
  EXPECT_EQ(rng(index->BracketRange), "1,2-1,5");
  EXPECT_EQ(rng(rel->SrcRange), "1,1-1,7");

  // The legacy index step runs from the dot over the number.
  res = parseExpr("a.0");
  scope = std::dynamic_pointer_cast<const ScopeTraversalExpr>(res.Expr);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(rng(scope->Traversal().back()->SourceRange()), "1,2-1,4");
}

TEST(ParseExpression, SplatShapes) {
  auto res = parseExpr("a[*]");
  auto splat = std::dynamic_pointer_cast<const SplatExpr>(res.Expr);
  ASSERT_NE(splat, nullptr);
  // With no steps after the marker, Each is the Item node itself and not a copy, so the pointers
  // must match.
  EXPECT_EQ(splat->Each.get(), splat->Item.get());
  EXPECT_EQ(rng(splat->SrcRange), "1,1-1,5");
  EXPECT_EQ(rng(splat->MarkerRange), "1,2-1,5");

  res = parseExpr("a[*].b.c");
  splat = std::dynamic_pointer_cast<const SplatExpr>(res.Expr);
  ASSERT_NE(splat, nullptr);
  auto each = std::dynamic_pointer_cast<const RelativeTraversalExpr>(splat->Each.shared());
  ASSERT_NE(each, nullptr);
  EXPECT_EQ(each->Source.get(), splat->Item.get());
  // The first step wraps the item in a relative traversal, and the second is pushed onto that same
  // node instead of wrapping again.
  EXPECT_EQ(each->Traversal.size(), 2u);
  EXPECT_EQ(rng(splat->SrcRange), "1,1-1,9");

  res = parseExpr("a.*.b.0");
  splat = std::dynamic_pointer_cast<const SplatExpr>(res.Expr);
  ASSERT_NE(splat, nullptr);
  EXPECT_EQ(rng(splat->MarkerRange), "1,2-1,4");
  EXPECT_EQ(rng(splat->Item->SrcRange), "1,2-1,4");
  each = std::dynamic_pointer_cast<const RelativeTraversalExpr>(splat->Each.shared());
  ASSERT_NE(each, nullptr);
  EXPECT_EQ(each->Source.get(), splat->Item.get());
  // Here the range starts at the first step's dot, since parseAttrSplat collects the steps before
  // it builds the node. After a full splat, the node would start at the marker, where its source
  // starts.
  EXPECT_EQ(rng(each->SrcRange), "1,4-1,8");
  EXPECT_EQ(rng(splat->SrcRange), "1,1-1,8");
}

TEST(ParseExpression, OperatorNodes) {
  auto res = parseExpr("-1");
  auto neg = std::dynamic_pointer_cast<const UnaryOpExpr>(res.Expr);
  ASSERT_NE(neg, nullptr);
  // Operations are compared by address: the parser stores the very pointer that OpNegate()
  // returns.
  EXPECT_EQ(neg->Op, OpNegate());
  EXPECT_EQ(rng(neg->SymbolRange), "1,1-1,2");
  EXPECT_EQ(rng(neg->SrcRange), "1,1-1,3");

  res = parseExpr("a + b * c");
  auto add = std::dynamic_pointer_cast<const BinaryOpExpr>(res.Expr);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->Op, OpAdd());
  EXPECT_EQ(rng(add->SrcRange), "1,1-1,10");
  // b * c is read in full at a tighter level before the addition is built, so it forms the whole
  // right side.
  EXPECT_EQ(rng(add->RHS->Range()), "1,5-1,10");

  res = parseExpr("a ? b : c");
  auto cond = std::dynamic_pointer_cast<const ConditionalExpr>(res.Expr);
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(rng(cond->SrcRange), "1,1-1,10");

  res = parseExpr("(a)");
  auto paren = std::dynamic_pointer_cast<const ParenthesesExpr>(res.Expr);
  ASSERT_NE(paren, nullptr);
  EXPECT_EQ(rng(paren->SrcRange), "1,1-1,4");
}

TEST(ParseExpression, NumbersKeep512Bits) {
  // A double would round this to 1.
  auto res = parseExpr("1.000000000000000000000000000000000001");
  auto lit = std::dynamic_pointer_cast<const LiteralValueExpr>(res.Expr);
  ASSERT_NE(lit, nullptr);
  EXPECT_TRUE(res.Diags.empty());
  // This fails if the last digit is lost on the way to the literal; the next check compares with a
  // direct parse of the same text.
  EXPECT_GT(lit->Val().AsNumber(), dynval::Number::FromInt64(1));
  EXPECT_EQ(lit->Val().AsNumber(), *dynval::Number::Parse("1.000000000000000000000000000000000001"));

  // The quick check reads "1e5" and stops at the second "e" short of the end, so the full number
  // parse decides, and it fails.
  res = parseExpr("1e5e5");
  lit = std::dynamic_pointer_cast<const LiteralValueExpr>(res.Expr);
  ASSERT_NE(lit, nullptr);
  EXPECT_FALSE(lit->Val().IsKnown());
  // The value is unknown but keeps the number type, unlike the placeholder for a missing term.
  EXPECT_EQ(lit->Val().type(), dynval::NumberType());
  ASSERT_EQ(res.Diags.size(), 1u);
  EXPECT_EQ(res.Diags[0]->Detail, "Failed to recognize the value of this number literal.");
}

TEST(ParseExpression, PlaceholderForMissingTerm) {
  auto res = parseExpr("");
  auto lit = std::dynamic_pointer_cast<const LiteralValueExpr>(res.Expr);
  ASSERT_NE(lit, nullptr);
  EXPECT_FALSE(lit->Val().IsKnown());
  // No term was read, so nothing fixes a type and the placeholder is dynamic.
  EXPECT_TRUE(lit->Val().type().IsDynamic());
  ASSERT_EQ(res.Diags.size(), 1u);
  EXPECT_EQ(res.Diags[0]->Detail, "Expected the start of an expression, but found the end of the file.");
}

// The scan's report on "&" precedes the parser's, though both cover the same byte. No binary level
// knows that token, so the expression ends after a, and the later ")" gets no report of its own.
TEST(ParseExpression, ScanReportsComeFirst) {
  auto res = parseExpr("a & b)");
  EXPECT_EQ(diagString(res.Diags), "Unsupported operator@1,3-1,4; Extra characters after expression@1,3-1,4");
}

}  // namespace
}  // namespace vexlsyntax
