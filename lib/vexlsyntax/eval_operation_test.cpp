// Evaluation of binary and prefix operators, their short-circuits and the
// precedence the parser gives them.
#include <gtest/gtest.h>

#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using dynval::Value;
using vexlsyntax::testutil::Ctx;
using vexlsyntax::testutil::ExpectDiag;
using vexlsyntax::testutil::Parsed;
using vexlsyntax::testutil::Same;

using vexlsyntax::testutil::num;
// The logical operators promise a non-null result even when it is unknown, so their rows expect
// this refined value. The row for "!ub" expects a plain unknown without that promise.
Value unknownBool() { return dynval::UnknownVal(dynval::BoolType()).RefineNotNull(); }

// Builds the variables shared by the value and error tests. The name nope is deliberately absent,
// so that reading it produces an error together with an unknown value.
std::shared_ptr<const vexl::EvalContext> opVars() {
  return Ctx({{"ub", dynval::UnknownVal(dynval::BoolType())},
              {"ub2", dynval::UnknownVal(dynval::BoolType())},
              {"mb", dynval::UnknownVal(dynval::BoolType()).Mark("m")},
              {"mn", num(2).Mark("m")},
              {"n", dynval::NullVal(dynval::BoolType())}});
}

// Results without any diagnostic. "nope" is undefined: an unknown value
// with an error.
TEST(EvalOperation, Values) {
  struct Case {
    const char* src;
    Value want;
  };
  // A deciding operand wins from either side: in "nope || true" the right operand settles the
  // result, and the error from the left is dropped. A null operand is tolerated in "null && true",
  // which gives false, and in "null || true". Marks reach results of another type too, so "mn > 1"
  // is a marked bool.
  const Case cases[] = {
      {"1 + \"2\"", num(3)},
      {"true || nope", dynval::True()},
      {"false && nope", dynval::False()},
      {"nope || true", dynval::True()},
      {"nope && false", dynval::False()},
      {"null && true", dynval::False()},
      {"null || true", dynval::True()},
      {"ub || false", unknownBool()},
      {"ub && true", unknownBool()},
      {"ub || true", dynval::True()},
      {"ub && false", dynval::False()},
      {"ub || ub2", unknownBool()},
      {"ub && ub2", unknownBool()},
      {"null == null", dynval::True()},
      {"null == 1", dynval::False()},
      {"1 != 2", dynval::True()},
      {"mn + 1", num(3).Mark("m")},
      {"mn > 1", dynval::True().Mark("m")},
      {"-mn", num(-2).Mark("m")},
      {"!true", dynval::False()},
      {"!ub", dynval::UnknownVal(dynval::BoolType())},
      {"5 % 3", num(2)},
  };
  // One context serves the whole table, since evaluation receives it as const and no row depends
  // on an earlier one.
  auto ctx = opVars();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto [v, diags] = Parsed(c.src).Eval(ctx);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(Same(v, c.want));
  }
}

TEST(EvalOperation, Errors) {
  // The pointer is kept for the whole test because a later check compares a diagnostic's context
  // with it by identity.
  auto ctx = opVars();
  {
    Parsed p("1 + \"x\"");
    auto [v, diags] = p.Eval(ctx);
    // A rejected operand does not make the result fully unknown: the type the operator would have
    // returned, number, is kept.
    EXPECT_TRUE(Same(v, dynval::UnknownVal(dynval::NumberType())));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {.Summary = "Invalid operand",
                          .Detail = "Unsuitable value for right operand: a number is required.",
                          .Subject = p.B.RangeOf("\"x\""),
                          .Context = p.Whole()});
    // The attached expression is the offending operand. When the operation itself fails, it is the
    // whole operation.
    EXPECT_EQ(diags[0]->Expression->Range(), p.B.RangeOf("\"x\""));
  }
  {
    Parsed p("\"a\" - \"b\"");
    auto [v, diags] = p.Eval(ctx);
    // A failure on the left does not stop the check of the right operand, so both are reported,
    // left first.
    ASSERT_EQ(diags.size(), 2u);
    ExpectDiag(diags[0], {.Summary = "Invalid operand",
                          .Detail = "Unsuitable value for left operand: a number is required.",
                          .Subject = p.B.RangeOf("\"a\""),
                          .Context = p.Whole()});
    ExpectDiag(diags[1], {.Summary = "Invalid operand",
                          .Detail = "Unsuitable value for right operand: a number is required.",
                          .Subject = p.B.RangeOf("\"b\""),
                          .Context = p.Whole()});
  }
  // In these sources the operands are accepted and the operation on them fails. That gives a
  // different summary, with the complete expression as subject.
  for (const char* src : {"0 / 0", "null || false"}) {
    SCOPED_TRACE(src);
    Parsed p(src);
    auto [v, diags] = p.Eval(ctx);
    EXPECT_FALSE(v.IsKnown());
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {.Summary = "Operation failed", .Subject = p.Whole()});
    // Only the fixed start of the text is compared, since the rest describes the particular
    // failure.
    EXPECT_TRUE(diags[0]->Detail.starts_with("Error during operation: ")) << diags[0]->Detail;
    EXPECT_EQ(diags[0]->Expression, p.E);
    EXPECT_EQ(diags[0]->EvalContext, ctx);
  }
  {
    Parsed p("-\"x\"");
    auto [v, diags] = p.Eval(ctx);
    EXPECT_TRUE(Same(v, dynval::UnknownVal(dynval::NumberType())));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {.Summary = "Invalid operand",
                          .Detail = "Unsuitable value for unary operand: a number is required.",
                          .Subject = p.B.RangeOf("\"x\""),
                          .Context = p.Whole()});
  }
  {
    // Both operands unknown with errors on the left: no forced result, both
    // lists and both operands' marks.
    auto [v, diags] = Parsed("nope || mb").Eval(ctx);
    // The one diagnostic comes from nope and the mark from mb. The result is a plain unknown bool,
    // without the non-null promise that "ub || ub2" carries.
    EXPECT_TRUE(Same(v, dynval::UnknownVal(dynval::BoolType()).Mark("m")));
    EXPECT_EQ(diags.size(), 1u);
    auto [v2, diags2] = Parsed("nope || nope").Eval(ctx);
    EXPECT_TRUE(Same(v2, dynval::UnknownVal(dynval::BoolType())));
    // The same undefined name is reported once for each operand, so equal diagnostics are not
    // merged.
    EXPECT_EQ(diags2.size(), 2u);
    // An operand error without a short-circuit keeps the marks.
    auto [v3, diags3] = Parsed("mn + nope").Eval(ctx);
    // The left operand is a marked 2. Its mark must survive although the sum could not be
    // computed.
    EXPECT_TRUE(Same(v3, dynval::UnknownVal(dynval::NumberType()).Mark("m")));
    EXPECT_EQ(diags3.size(), 1u);
  }
}

TEST(EvalOperation, Precedence) {
  struct Case {
    const char* src;
    Value want;
  };
  // Many rows give another value if grouped wrongly. 1 - 2 - 3 is -4 from the left but 2 from the
  // right, 12 / 2 / 3 is 2 and not 18, and 7 % 4 * 2 is 6 and not 7. With || binding tighter than
  // &&, "true || false && false" would be false.
  const Case cases[] = {
      {"1 + 2 * 3", num(7)},
      {"2 * 3 + 1", num(7)},
      {"1 - 2 - 3", num(-4)},
      {"12 / 2 / 3", num(2)},
      {"7 % 4 * 2", num(6)},
      {"1 + 2 > 2", dynval::True()},
      {"3 > 2 == true", dynval::True()},
      {"1 == 1 && 2 == 2", dynval::True()},
      {"true || false && false", dynval::True()},
      {"false && true || true", dynval::True()},
      {"-2 * 3", num(-6)},
      {"!false && false", dynval::False()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    // The sources hold only literals, so no context is needed.
    auto [v, diags] = Parsed(c.src).Eval(nullptr);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(Same(v, c.want));
  }
  // The outermost operator of each level.
  const std::pair<const char*, const vexlsyntax::Operation*> tops[] = {
      {"a && b || c", vexlsyntax::OpLogicalOr()}, {"a == b && c", vexlsyntax::OpLogicalAnd()},
      {"a < b == c", vexlsyntax::OpEqual()},      {"a + b <= c", vexlsyntax::OpLessThanOrEqual()},
      {"a * b - c", vexlsyntax::OpSubtract()},
  };
  // These rows inspect the parsed tree and never evaluate it, so a, b and c need no values.
  // Operators are compared by address, which works because each accessor hands out one shared
  // instance.
  for (const auto& [src, op] : tops) {
    // The cast result shares ownership of the root node, which keeps it alive after the temporary
    // Parsed is gone at the end of this statement.
    auto bin = std::dynamic_pointer_cast<const vexlsyntax::BinaryOpExpr>(Parsed(src).E);
    ASSERT_TRUE(bin) << src;
    EXPECT_EQ(bin->Op, op) << src;
  }
}

}  // namespace
