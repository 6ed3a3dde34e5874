// Operator primitives (see ops.h).
#include "platform/dynval/ops.h"

#include <string>

#include "platform/dynval/internal.h"

namespace dynval {

namespace {

// Both operands with their marks taken off, as operands() returns them. The marks of the two are
// joined in one set, which the users of this struct put back on each value they return; known is
// true when both operands are known.
struct Plain {
  Value a, b;
  MarkSet marks;
  bool known;
};

// Refuses nil and null before it looks at the type, so a null number is reported as null and not
// by its type. An operand of the dynamic pseudo-type passes the kind check; the callers then find
// it unknown and give an unknown result. A refusal goes through detail::Fail, not through an
// errors::Result.
void requireOperand(const Value& v, TypeKind kind, const char* op) {
  if (v.IsNil() || v.IsNull()) detail::Fail(std::string("dynval: ") + op + " of a null value");
  if (v.type().kind() != kind && !v.type().IsDynamic()) {
    detail::Fail(std::string("dynval: ") + op + " of a value of type " + v.type().FriendlyName());
  }
}

// Both operands are checked before either is looked at for being unknown, so an unknown a does not
// hide a null or wrongly typed b: Add(unknown, null) fails instead of giving an unknown number.
Plain operands(const Value& a, const Value& b, TypeKind kind, const char* op) {
  requireOperand(a, kind, op);
  requireOperand(b, kind, op);
  auto [pa, ma] = a.Unmark();
  auto [pb, mb] = b.Unmark();
  // Has to be computed before the return, which moves pa and pb away.
  bool known = pa.IsKnown() && pb.IsKnown();
  return Plain{std::move(pa), std::move(pb), ma.Union(mb), known};
}

// The primitives that return a bool give true, false or unknown, not null, so the unknown result
// can still state that it is not null.
Value unknownBool(const MarkSet& marks) { return UnknownVal(BoolType()).RefineNotNull().WithMarks(marks); }

// Hands pred the three-way result of Cmp, whose sign tells the order of a and b. For 1 and 1 it is
// 0, so GreaterThan (c > 0) gives false and GreaterThanOrEqualTo (c >= 0) gives true. The marks go
// on the known and the unknown result alike.
template <class Pred>
Value compare(const Value& a, const Value& b, const char* op, Pred pred) {
  Plain p = operands(a, b, TypeKind::Number, op);
  if (!p.known) return unknownBool(p.marks);
  return BoolVal(pred(p.a.AsNumber().Cmp(p.b.AsNumber()))).WithMarks(p.marks);
}

using NumberOp = errors::Result<Number> (*)(const Number&, const Number&);

// Calls fn with known numbers only, and passes its error on unchanged, without marks, since an
// error is not a value. The unknown result has no not-null refinement, unlike that of unknownBool.
errors::Result<Value> arithmetic(const Value& a, const Value& b, const char* op, NumberOp fn) {
  Plain p = operands(a, b, TypeKind::Number, op);
  if (!p.known) return UnknownVal(NumberType()).WithMarks(p.marks);
  auto n = fn(p.a.AsNumber(), p.b.AsNumber());
  if (!n.ok()) return n.error();
  return NumberVal(std::move(*n)).WithMarks(p.marks);
}

// The four permissions are positional bools in the order unknown, dyn, null, marks. Two of them
// swapped still compile, so check the order at each call.
Parameter param(const char* name, const Type& t, bool unknown, bool dyn, bool null, bool marks) {
  Parameter p;
  p.Name = name;
  p.Type = t;
  p.AllowUnknown = unknown;
  p.AllowDynamicType = dyn;
  p.AllowNull = null;
  p.AllowMarked = marks;
  return p;
}

using Binary = Value (*)(const Value&, const Value&);
using BinaryResult = errors::Result<Value> (*)(const Value&, const Value&);

// A function of two parameters named "a" and "b".
const Function* binary(const char* description, const Type& paramType, const Type& result, bool unknown, bool null,
                       bool marks, BinaryResult fn) {
  FunctionSpec s;
  s.Description = description;
  // The dynamic pseudo-type is allowed for both parameters of each binary function; the other
  // three permissions come from the caller.
  s.Params = {param("a", paramType, unknown, true, null, marks), param("b", paramType, unknown, true, null, marks)};
  s.Type = StaticReturnType(result);
  s.Impl = [fn](const std::vector<Value>& args, const Type&) { return fn(args[0], args[1]); };
  // Not deleted: the accessors below keep the pointer in a function-local static and hand out
  // references, which stay valid until the program ends.
  return new Function(std::move(s));
}

// Gives a primitive that returns a plain Value the signature binary() expects. Since fn is a
// template argument, total<Or> is an ordinary function whose address can be taken.
template <Binary fn>
errors::Result<Value> total(const Value& a, const Value& b) {
  return fn(a, b);
}

using Unary = Value (*)(const Value&);

// The result type is the parameter type: bool for Not, number for Negate. Unknown and null
// arguments are refused, dynamic and marked ones allowed, so fn must carry the marks over itself.
const Function* unary(const char* description, const char* name, const Type& t, Unary fn) {
  FunctionSpec s;
  s.Description = description;
  s.Params = {param(name, t, false, true, false, true)};
  s.Type = StaticReturnType(t);
  s.Impl = [fn](const std::vector<Value>& args, const Type&) -> errors::Result<Value> { return fn(args[0]); };
  return new Function(std::move(s));
}

}  // namespace

// Checks, unmarks and tests for unknown in the order operands() uses for two values.
Value Not(const Value& v) {
  requireOperand(v, TypeKind::Bool, "Not");
  auto [p, marks] = v.Unmark();
  if (!p.IsKnown()) return unknownBool(marks);
  return BoolVal(!p.True()).WithMarks(marks);
}

// Does not short-circuit: And(False, unknown) is an unknown bool, although the known operand would
// settle it.
Value And(const Value& a, const Value& b) {
  Plain p = operands(a, b, TypeKind::Bool, "And");
  if (!p.known) return unknownBool(p.marks);
  return BoolVal(p.a.True() && p.b.True()).WithMarks(p.marks);
}

// As with And, a known operand does not settle the result: Or(True, unknown) is unknown.
Value Or(const Value& a, const Value& b) {
  Plain p = operands(a, b, TypeKind::Bool, "Or");
  if (!p.known) return unknownBool(p.marks);
  return BoolVal(p.a.True() || p.b.True()).WithMarks(p.marks);
}

// Skips requireOperand, so null operands and operands of different types are accepted.
Value Equal(const Value& a, const Value& b) { return a.Equals(b); }

// Inverts the result of Equals. The marks come off first and go back on the inverted value, so
// they match those Equal would give.
Value NotEqual(const Value& a, const Value& b) {
  auto [eq, marks] = a.Equals(b).Unmark();
  if (!eq.IsKnown()) return unknownBool(marks);
  return BoolVal(!eq.True()).WithMarks(marks);
}

Value GreaterThan(const Value& a, const Value& b) {
  return compare(a, b, "GreaterThan", [](int c) { return c > 0; });
}
Value GreaterThanOrEqualTo(const Value& a, const Value& b) {
  return compare(a, b, "GreaterThanOrEqualTo", [](int c) { return c >= 0; });
}
Value LessThan(const Value& a, const Value& b) {
  return compare(a, b, "LessThan", [](int c) { return c < 0; });
}
Value LessThanOrEqualTo(const Value& a, const Value& b) {
  return compare(a, b, "LessThanOrEqualTo", [](int c) { return c <= 0; });
}

errors::Result<Value> Add(const Value& a, const Value& b) { return arithmetic(a, b, "Add", Number::Add); }
errors::Result<Value> Subtract(const Value& a, const Value& b) { return arithmetic(a, b, "Subtract", Number::Sub); }
errors::Result<Value> Multiply(const Value& a, const Value& b) { return arithmetic(a, b, "Multiply", Number::Mul); }
// A zero divisor is an error only for a zero dividend: 1/0 gives positive infinity, 0/0 fails.
errors::Result<Value> Divide(const Value& a, const Value& b) { return arithmetic(a, b, "Divide", Number::Div); }
errors::Result<Value> Modulo(const Value& a, const Value& b) { return arithmetic(a, b, "Modulo", Number::Mod); }

// Returns a plain Value because Neg reports no error, which also lets unary() take it directly.
Value Negate(const Value& v) {
  requireOperand(v, TypeKind::Number, "Negate");
  auto [p, marks] = v.Unmark();
  if (!p.IsKnown()) return UnknownVal(NumberType()).WithMarks(marks);
  return NumberVal(p.AsNumber().Neg()).WithMarks(marks);
}

// The logical connectives: bool; dyn, marks.
const Function& OrFunc() {
  // Made on the first call and once only, even when threads race. The three flags are unknown,
  // null, marks. With unknown refused, Function::Call answers an unknown operand itself, with an
  // unknown bool that lacks the not-null refinement Or would add.
  static const Function* f = binary("a || b: true when either operand is true", BoolType(),
                                    BoolType(), false, false, true, total<Or>);
  return *f;
}
const Function& AndFunc() {
  static const Function* f = binary("a && b: true when both operands are true", BoolType(),
                                    BoolType(), false, false, true, total<And>);
  return *f;
}
const Function& NotFunc() {
  static const Function* f = unary("!val: the opposite of the operand", "val", BoolType(), Not);
  return *f;
}

// Equality: any type; unknown, dyn, null.
const Function& EqualFunc() {
  // Marked arguments are not allowed here, so Call takes the marks off, nested ones included, and
  // puts them on the result.
  static const Function* f = binary("a == b: whether the operands are equal",
                                    DynamicPseudoType(), BoolType(), true, true, false, total<Equal>);
  return *f;
}
const Function& NotEqualFunc() {
  static const Function* f = binary("a != b: whether the operands differ",
                                    DynamicPseudoType(), BoolType(), true, true, false, total<NotEqual>);
  return *f;
}

// Comparisons: number; unknown, dyn, marks.
const Function& GreaterThanFunc() {
  // Unknown operands are let through so that compare() answers them with a bool refined as not
  // null.
  static const Function* f = binary("a > b: whether a is greater than b",
                                    NumberType(), BoolType(), true, false, true, total<GreaterThan>);
  return *f;
}
const Function& GreaterThanOrEqualToFunc() {
  static const Function* f =
      binary("a >= b: whether a is greater than or equal to b", NumberType(),
             BoolType(), true, false, true, total<GreaterThanOrEqualTo>);
  return *f;
}
const Function& LessThanFunc() {
  static const Function* f = binary("a < b: whether a is less than b",
                                    NumberType(), BoolType(), true, false, true, total<LessThan>);
  return *f;
}
const Function& LessThanOrEqualToFunc() {
  static const Function* f =
      binary("a <= b: whether a is less than or equal to b", NumberType(),
             BoolType(), true, false, true, total<LessThanOrEqualTo>);
  return *f;
}

// Arithmetic: number; dyn.
const Function& AddFunc() {
  // Add already returns a Result, so it needs no total<> wrapper. Marks are handled by Call here;
  // those that arithmetic() handles come from direct callers.
  static const Function* f =
      binary("a + b: the sum", NumberType(), NumberType(), false, false, false, Add);
  return *f;
}
const Function& SubtractFunc() {
  static const Function* f = binary("a - b: the difference", NumberType(),
                                    NumberType(), false, false, false, Subtract);
  return *f;
}
const Function& MultiplyFunc() {
  static const Function* f =
      binary("a * b: the product", NumberType(), NumberType(), false, false, false, Multiply);
  return *f;
}
const Function& DivideFunc() {
  static const Function* f = binary("a / b: the quotient", NumberType(), NumberType(),
                                    false, false, false, Divide);
  return *f;
}
const Function& ModuloFunc() {
  static const Function* f = binary("a % b: the remainder of a divided by b, with the sign of a",
                                    NumberType(), NumberType(), false, false, false, Modulo);
  return *f;
}
const Function& NegateFunc() {
  static const Function* f = unary("-num: the operand with its sign reversed", "num", NumberType(), Negate);
  return *f;
}

}  // namespace dynval
