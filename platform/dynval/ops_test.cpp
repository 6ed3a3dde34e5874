/*
 * Checks the operators mostly through their Function objects, so that the parameter permissions
 * and the primitives are tested together. Results are compared as DebugString text, which shows
 * value, refinements and marks at once. A few cases call And, Not and Subtract directly, where the
 * primitive would answer differently from the function or has to carry marks itself. The last test
 * pins the permissions of all fifteen functions, on which the results of the earlier tests depend.
 */
#include "platform/dynval/ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dynval/values_test_util.h"

namespace {

using namespace dynval;
using namespace dynval::testutil;

// Folds success and failure into one string, so a table can expect either: 0/0 gives "error:
// cannot divide zero by zero", 1/4 gives "dynval.NumberVal(0.25)".
std::string call(const Function& f, std::vector<Value> args) {
  auto r = f.Call(std::move(args));
  if (!r.ok()) return "error: " + r.error().Text();
  return r->DebugString();
}

// One call of a binary function and its expected text. Holding f by reference is fine because the
// accessors return objects that live until the program ends.
struct Case {
  const Function& f;
  Value a, b;
  std::string out;
};

// Adds the operands to the failure message, since the rows have no names and share one line of
// code.
void runBinary(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.f, {c.a, c.b}), c.out) << c.a.DebugString() << ", " << c.b.DebugString();
  }
}

// The text of an unknown bool made by a primitive. One that Call makes without running the
// function lacks the Refine part, so the two strings tell which path was taken.
const std::string kUnknownBool = "dynval.UnknownVal(dynval.Bool).Refine().NotNull().NewValue()";

// The rows fix where arithmetic gives an infinity and where an error: 1/0 and -1/0 are infinities,
// 0/0 is refused. For 1e30 % 7 the remainder is exactly 1, which needs more digits than a double
// holds. A null beside an unknown is still an error, so nulls are looked for in both arguments
// before an unknown one decides the result.
TEST(Ops, Arithmetic) {
  const std::vector<Case> cases = {
      {AddFunc(), num(1), numText("0.5"), "dynval.NumberVal(1.5)"},
      {SubtractFunc(), num(1), num(3), "dynval.NumberVal(-2)"},
      {MultiplyFunc(), numText("1.5"), num(-2), "dynval.NumberVal(-3)"},
      {DivideFunc(), num(1), num(4), "dynval.NumberVal(0.25)"},
      {DivideFunc(), num(1), num(0), "dynval.PositiveInfinity"},
      {DivideFunc(), num(-1), num(0), "dynval.NegativeInfinity"},
      {DivideFunc(), num(0), num(0), "error: cannot divide zero by zero"},
      {DivideFunc(), PositiveInfinity(), NegativeInfinity(), "error: cannot divide an infinity by an infinity"},
      {SubtractFunc(), PositiveInfinity(), PositiveInfinity(),
       "error: cannot subtract an infinity from an infinity of the same sign"},
      {AddFunc(), PositiveInfinity(), NegativeInfinity(), "error: cannot add infinities of opposite signs"},
      {MultiplyFunc(), num(0), PositiveInfinity(), "error: cannot multiply zero by an infinity"},
      // the remainder takes the dividend's sign
      {ModuloFunc(), num(-5), num(3), "dynval.NumberVal(-2)"},
      {ModuloFunc(), num(5), num(-3), "dynval.NumberVal(2)"},
      {ModuloFunc(), numText("5.5"), num(2), "dynval.NumberVal(1.5)"},
      {ModuloFunc(), numText("1e30"), num(7), "dynval.NumberVal(1)"},
      {ModuloFunc(), num(5), num(0), "error: cannot take the remainder of a division by zero"},
      {ModuloFunc(), PositiveInfinity(), num(2), "error: cannot take the remainder of an infinity"},
      // zero results are +0
      {MultiplyFunc(), num(0), num(-1), "dynval.NumberVal(0)"},
      // unknown, dynamic and null operands
      {AddFunc(), UnknownVal(NumberType()), num(1), "dynval.UnknownVal(dynval.Number)"},
      {AddFunc(), DynamicVal(), num(1), "dynval.UnknownVal(dynval.Number)"},
      {AddFunc(), NullVal(NumberType()), num(1), "error: argument must not be null"},
      {AddFunc(), NullVal(NumberType()), UnknownVal(NumberType()), "error: argument must not be null"},
      {AddFunc(), str("1"), num(1), "error: number required"},
  };
  runBinary(cases);
  // Negate takes one argument, so its cases cannot go in the table of pairs.
  EXPECT_EQ(call(NegateFunc(), {num(3)}), "dynval.NumberVal(-3)");
  // Zero keeps the text 0 and does not become -0.
  EXPECT_EQ(call(NegateFunc(), {Zero()}), "dynval.NumberVal(0)");
  EXPECT_EQ(call(NegateFunc(), {UnknownVal(NumberType())}), "dynval.UnknownVal(dynval.Number)");
}

// Comparisons and equality both allow unknown arguments, so the unknown rows expect the refined
// text. They differ on null: a comparison refuses it, while equality accepts it and finds two
// nulls equal even when their types differ. A dynamic value against a null stays unknown, because
// it may itself turn out to be null.
TEST(Ops, Comparisons) {
  const std::vector<Case> cases = {
      {GreaterThanFunc(), num(2), num(1), "dynval.True"},
      {GreaterThanFunc(), num(1), num(1), "dynval.False"},
      {GreaterThanOrEqualToFunc(), num(1), numText("1.0"), "dynval.True"},
      {LessThanFunc(), num(-1), num(1), "dynval.True"},
      {LessThanOrEqualToFunc(), num(2), num(1), "dynval.False"},
      {LessThanFunc(), NegativeInfinity(), numText("-1e300"), "dynval.True"},
      // unknown numbers give an unknown bool, not null
      {GreaterThanFunc(), UnknownVal(NumberType()), num(1), kUnknownBool},
      {LessThanOrEqualToFunc(), num(1), UnknownVal(NumberType()), kUnknownBool},
      {GreaterThanFunc(), DynamicVal(), num(1), kUnknownBool},
      {GreaterThanFunc(), NullVal(NumberType()), num(1), "error: argument must not be null"},
      // equality of any values
      {EqualFunc(), NullVal(DynamicPseudoType()), NullVal(DynamicPseudoType()), "dynval.True"},
      {EqualFunc(), NullVal(StringType()), NullVal(NumberType()), "dynval.True"},
      {EqualFunc(), NullVal(NumberType()), num(1), "dynval.False"},
      {NotEqualFunc(), NullVal(NumberType()), num(1), "dynval.True"},
      {EqualFunc(), num(1), numText("1.0"), "dynval.True"},
      {EqualFunc(), num(1), str("1"), "dynval.False"},
      {EqualFunc(), list({num(1)}), TupleVal({num(1)}), "dynval.False"},
      {EqualFunc(), UnknownVal(NumberType()), num(1), kUnknownBool},
      {NotEqualFunc(), UnknownVal(NumberType()), num(1), kUnknownBool},
      {EqualFunc(), DynamicVal(), NullVal(NumberType()), kUnknownBool},
  };
  runBinary(cases);
}

// Covers both the functions, which refuse unknown arguments, and the primitives, which accept
// them; the same unknown operand therefore gives two different texts.
TEST(Ops, Logic) {
  EXPECT_EQ(call(OrFunc(), {False(), True()}), "dynval.True");
  EXPECT_EQ(call(OrFunc(), {False(), False()}), "dynval.False");
  EXPECT_EQ(call(AndFunc(), {True(), True()}), "dynval.True");
  EXPECT_EQ(call(AndFunc(), {True(), False()}), "dynval.False");
  EXPECT_EQ(call(NotFunc(), {True()}), "dynval.False");
  // null is refused; the short-circuit of the caller decides the rest
  EXPECT_EQ(call(OrFunc(), {NullVal(BoolType()), False()}), "error: argument must not be null");
  EXPECT_EQ(call(NotFunc(), {NullVal(BoolType())}), "error: argument must not be null");
  // unknowns are not allowed: an unknown bool without running
  EXPECT_EQ(call(AndFunc(), {UnknownVal(BoolType()), True()}), "dynval.UnknownVal(dynval.Bool)");
  // A dynamic argument is allowed by its type but is also unknown, so Call answers without running
  // Not.
  EXPECT_EQ(call(NotFunc(), {DynamicVal()}), "dynval.UnknownVal(dynval.Bool)");
  // the value primitives themselves are unknown-aware
  EXPECT_EQ(And(UnknownVal(BoolType()), True()).DebugString(), kUnknownBool);
  // Called directly, Not runs and refines its unknown result as not null.
  EXPECT_EQ(Not(UnknownVal(BoolType())).DebugString(), kUnknownBool);
}

// Marks reach the result by two routes. Add and the equality functions do not allow marked
// arguments, so Call moves the marks; Negate, the comparisons and the logical functions receive
// them and put them back themselves.
TEST(Ops, MarksReachResults) {
  const Value s = num(1).Mark("s");
  EXPECT_EQ(call(AddFunc(), {s, num(2).Mark("t")}), R"(dynval.NumberVal(3).Mark("s").Mark("t"))");
  // The mark survives although Add is not run for the unknown operand.
  EXPECT_EQ(call(AddFunc(), {s, UnknownVal(NumberType())}), R"(dynval.UnknownVal(dynval.Number).Mark("s"))");
  EXPECT_EQ(call(NegateFunc(), {s}), R"(dynval.NumberVal(-1).Mark("s"))");
  EXPECT_EQ(call(GreaterThanFunc(), {s, num(0)}), R"(dynval.True.Mark("s"))");
  // The comparison does run here, so the result has the not-null refinement as well as the mark.
  EXPECT_EQ(call(GreaterThanFunc(), {s, UnknownVal(NumberType())}), kUnknownBool + R"(.Mark("s"))");
  EXPECT_EQ(call(OrFunc(), {True().Mark("s"), False()}), R"(dynval.True.Mark("s"))");
  EXPECT_EQ(call(NotFunc(), {True().Mark("s")}), R"(dynval.False.Mark("s"))");
  // Equality lifts marks from anywhere inside its operands.
  EXPECT_EQ(call(EqualFunc(), {list({s}), list({num(1)})}), R"(dynval.True.Mark("s"))");
  // Two nulls are equal, so NotEqual gives false, and the mark on a null operand is kept.
  EXPECT_EQ(call(NotEqualFunc(), {NullVal(NumberType()).Mark("s"), NullVal(NumberType())}),
            R"(dynval.False.Mark("s"))");
  // Without Call in between, arithmetic() has to carry the mark: 1 - 1 is 0, still marked.
  EXPECT_EQ(Subtract(s, num(1))->DebugString(), R"(dynval.NumberVal(0).Mark("s"))");
}

TEST(Ops, ParameterSpecifications) {
  // The flags stand in the order null, unknown, dyn, marks, which is not the order param() in
  // ops.cpp takes them in.
  struct SpecCase {
    const Function& f;
    std::vector<std::string> names;
    bool null, unknown, dyn, marks;
  };
  const std::vector<SpecCase> cases = {
      {OrFunc(), {"a", "b"}, false, false, true, true},
      {AndFunc(), {"a", "b"}, false, false, true, true},
      {NotFunc(), {"val"}, false, false, true, true},
      {EqualFunc(), {"a", "b"}, true, true, true, false},
      {NotEqualFunc(), {"a", "b"}, true, true, true, false},
      {GreaterThanFunc(), {"a", "b"}, false, true, true, true},
      {GreaterThanOrEqualToFunc(), {"a", "b"}, false, true, true, true},
      {LessThanFunc(), {"a", "b"}, false, true, true, true},
      {LessThanOrEqualToFunc(), {"a", "b"}, false, true, true, true},
      {AddFunc(), {"a", "b"}, false, false, true, false},
      {SubtractFunc(), {"a", "b"}, false, false, true, false},
      {MultiplyFunc(), {"a", "b"}, false, false, true, false},
      {DivideFunc(), {"a", "b"}, false, false, true, false},
      {ModuloFunc(), {"a", "b"}, false, false, true, false},
      {NegateFunc(), {"num"}, false, false, true, true},
  };
  for (const auto& c : cases) {
    // ASSERT, not EXPECT: the loop below indexes Params() by the expected names and would read
    // past the end if there were fewer parameters.
    ASSERT_EQ(c.f.Params().size(), c.names.size());
    // Fixes the number of arguments, with no variadic parameter after the named ones.
    EXPECT_EQ(c.f.VarParam(), nullptr);
    for (size_t i = 0; i < c.names.size(); ++i) {
      const Parameter& p = c.f.Params()[i];
      EXPECT_EQ(p.Name, c.names[i]);
      EXPECT_EQ(p.AllowNull, c.null) << p.Name;
      EXPECT_EQ(p.AllowUnknown, c.unknown) << p.Name;
      EXPECT_EQ(p.AllowDynamicType, c.dyn) << p.Name;
      EXPECT_EQ(p.AllowMarked, c.marks) << p.Name;
    }
  }
}

}  // namespace
