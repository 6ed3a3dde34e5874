/*
 * Builds the operators of the native syntax as Operation objects, and the table that ranks the
 * binary ones. The factories logic, equality, comparison and arithmetic each turn an enum, a flag
 * or a function pointer into a dynval function, with Perms stating which special operands it
 * accepts. They hand it to make, which joins it with its result type and, for the two logical
 * operators, a short circuit. Each Op function keeps its Operation in a local static made on the
 * first call, so the pointer it returns stays the same and can be kept and compared. BinaryOps is
 * filled from those same pointers.
 */
#include "lib/vexlsyntax/operation.h"

namespace vexlsyntax {

namespace {

using dynval::Value;

// A flag set here is a duty for the implementation: comparison sets unknown and so tests IsKnown
// itself, while arithmetic leaves it unset and calls AsNumber straight away.
struct Perms {
  bool null = false, unknown = false, dyn = false, marks = false;
};

dynval::Parameter param(const char* name, const dynval::Type& t, Perms p) {
  return dynval::Parameter{.Name = name,
                         .Description = "",
                         .Type = t,
                         .AllowNull = p.null,
                         .AllowUnknown = p.unknown,
                         .AllowDynamicType = p.dyn,
                         .AllowMarked = p.marks};
}

using Impl = std::function<errors::Result<Value>(const std::vector<Value>& args)>;

Operation make(std::vector<dynval::Parameter> params, const dynval::Type& result, Impl impl, ShortCircuitFunc sc = {}) {
  dynval::FunctionSpec spec;
  spec.Params = std::move(params);
  spec.Type = dynval::StaticReturnType(result);
  // The type argument is ignored because StaticReturnType has already fixed the result type,
  // whatever the operands are.
  spec.Impl = [impl = std::move(impl)](const std::vector<Value>& args, const dynval::Type&) { return impl(args); };
  return Operation{dynval::Function(std::move(spec)), result, std::move(sc)};
}

Value unknownBool() { return dynval::UnknownVal(dynval::BoolType()).RefineNotNull(); }

// The order of the tests matters: True() is reached only for a value that is known and not null.
// Unknown and null both count as not true.
bool isTrue(const Value& v) { return v.IsKnown() && !v.IsNull() && v.True(); }

// Marks of both operands, for the operations that accept marked operands.
dynval::MarkSet marksOf(const std::vector<Value>& args) {
  dynval::MarkSet m;
  for (const auto& a : args) m = m.Union(a.Marks());
  return m;
}

enum class Logic { Or, And };

ShortCircuitFunc shortCircuit(Logic op) {
  // Both operands have been evaluated by now; what is decided here is the value and whose
  // diagnostics survive. For false && x with x in error, the left operand decides, so the result
  // is false with ld alone and the errors of x are dropped.
  return [op](const Value& l, const Value& r, const vexl::Diagnostics& ld,
              const vexl::Diagnostics& rd) -> std::optional<std::pair<Value, vexl::Diagnostics>> {
    bool decided = op == Logic::Or;  // the operand value that decides alone
    // The IsKnown test is needed for And, where decided is false: isTrue is false for an unknown
    // value too, which would then decide the result.
    auto decides = [&](const Value& v) { return v.IsKnown() && (isTrue(v) == decided); };
    if (!l.IsKnown() && !r.IsKnown()) {
      // With errors on the left there is no forced result, which leaves both sets of diagnostics
      // to the caller.
      if (ld.HasErrors()) return std::nullopt;
      return std::make_pair(unknownBool(), ld);
    }
    if (decides(l)) return std::make_pair(dynval::BoolVal(decided), ld);
    if (decides(r)) return std::make_pair(dynval::BoolVal(decided), rd);
    // The known operand did not decide, as in unknown || false, so the result hangs on the unknown
    // one and only that operand's diagnostics are kept.
    if (!l.IsKnown() && r.IsKnown()) return std::make_pair(unknownBool(), ld);
    if (!r.IsKnown() && l.IsKnown()) return std::make_pair(unknownBool(), rd);
    // Both operands are known and neither decides (false || false, true && true): the
    // implementation computes the result.
    return std::nullopt;
  };
}

Operation logic(Logic op) {
  Perms p{.dyn = true, .marks = true};
  return make({param("a", dynval::BoolType(), p), param("b", dynval::BoolType(), p)}, dynval::BoolType(),
              [op](const std::vector<Value>& args) -> errors::Result<Value> {
                // Marked operands are let in, so the marks come off before True() is called. The
                // result gets the marks of both operands, even of one that did not affect it.
                auto a = args[0].Unmark().first;
                auto b = args[1].Unmark().first;
                bool r = op == Logic::Or ? (a.True() || b.True()) : (a.True() && b.True());
                return dynval::BoolVal(r).WithMarks(marksOf(args));
              },
              shortCircuit(op));
}

Operation equality(bool equal) {
  Perms p{.null = true, .unknown = true, .dyn = true};
  // Parameters of the dynamic type do not tie the operands to one type, and null is allowed so
  // that a value can be compared with null.
  return make({param("a", dynval::DynamicPseudoType(), p), param("b", dynval::DynamicPseudoType(), p)},
              dynval::BoolType(), [equal](const std::vector<Value>& args) -> errors::Result<Value> {
                Value eq = args[0].Equals(args[1]);
                if (equal) return eq;
                auto [raw, marks] = eq.Unmark();
                // The negation of an unknown result is just as unknown, so eq goes back as it is,
                // marks included; True() needs a known value.
                if (!raw.IsKnown()) return eq;
                return dynval::BoolVal(!raw.True()).WithMarks(marks);
              });
}

enum class Cmp { GT, GE, LT, LE };

Operation comparison(Cmp c) {
  Perms p{.unknown = true, .dyn = true, .marks = true};
  return make({param("a", dynval::NumberType(), p), param("b", dynval::NumberType(), p)}, dynval::BoolType(),
              [c](const std::vector<Value>& args) -> errors::Result<Value> {
                auto a = args[0].Unmark().first;
                auto b = args[1].Unmark().first;
                // An unknown operand makes the result unknown, but the marks must still be carried
                // over.
                if (!a.IsKnown() || !b.IsKnown()) return unknownBool().WithMarks(marksOf(args));
                int cmp = a.AsNumber().Cmp(b.AsNumber());
                // For 2 and 2 cmp is 0, so GE and LE hold while GT and LT do not.
                bool r = c == Cmp::GT ? cmp > 0 : c == Cmp::GE ? cmp >= 0 : c == Cmp::LT ? cmp < 0 : cmp <= 0;
                return dynval::BoolVal(r).WithMarks(marksOf(args));
              });
}

using Arith = errors::Result<dynval::Number> (*)(const dynval::Number&, const dynval::Number&);

Operation arithmetic(Arith fn) {
  Perms p{.dyn = true};
  return make({param("a", dynval::NumberType(), p), param("b", dynval::NumberType(), p)}, dynval::NumberType(),
              [fn](const std::vector<Value>& args) -> errors::Result<Value> {
                auto r = fn(args[0].AsNumber(), args[1].AsNumber());
                // A failed calculation becomes the error of the call; r may be dereferenced only
                // after this test.
                if (!r.ok()) return r.error();
                return dynval::NumberVal(*r);
              });
}

}  // namespace

const Operation* OpLogicalOr() {
  static const Operation op = logic(Logic::Or);
  return &op;
}
const Operation* OpLogicalAnd() {
  static const Operation op = logic(Logic::And);
  return &op;
}
const Operation* OpLogicalNot() {
  static const Operation op =
      make({param("val", dynval::BoolType(), Perms{.dyn = true, .marks = true})}, dynval::BoolType(),
           [](const std::vector<Value>& args) -> errors::Result<Value> {
             auto [v, marks] = args[0].Unmark();
             return dynval::BoolVal(!v.True()).WithMarks(marks);
           });
  return &op;
}
const Operation* OpEqual() {
  static const Operation op = equality(true);
  return &op;
}
const Operation* OpNotEqual() {
  static const Operation op = equality(false);
  return &op;
}
const Operation* OpGreaterThan() {
  static const Operation op = comparison(Cmp::GT);
  return &op;
}
const Operation* OpGreaterThanOrEqual() {
  static const Operation op = comparison(Cmp::GE);
  return &op;
}
const Operation* OpLessThan() {
  static const Operation op = comparison(Cmp::LT);
  return &op;
}
const Operation* OpLessThanOrEqual() {
  static const Operation op = comparison(Cmp::LE);
  return &op;
}
const Operation* OpAdd() {
  static const Operation op = arithmetic(&dynval::Number::Add);
  return &op;
}
const Operation* OpSubtract() {
  static const Operation op = arithmetic(&dynval::Number::Sub);
  return &op;
}
const Operation* OpMultiply() {
  static const Operation op = arithmetic(&dynval::Number::Mul);
  return &op;
}
const Operation* OpDivide() {
  static const Operation op = arithmetic(&dynval::Number::Div);
  return &op;
}
const Operation* OpModulo() {
  static const Operation op = arithmetic(&dynval::Number::Mod);
  return &op;
}
const Operation* OpNegate() {
  static const Operation op =
      make({param("num", dynval::NumberType(), Perms{.dyn = true, .marks = true})}, dynval::NumberType(),
           [](const std::vector<Value>& args) -> errors::Result<Value> {
             // Unlike the binary arithmetic, negation accepts a marked operand, so it must strip
             // the marks and put them back.
             auto [v, marks] = args[0].Unmark();
             return dynval::NumberVal(v.AsNumber().Neg()).WithMarks(marks);
           });
  return &op;
}

const std::vector<std::map<TokenType, const Operation*>>& BinaryOps() {
  // A level's index is its precedence: in a + b * c the plus is at index 4 and the star at index
  // 5, so b * c is grouped first. Operators in one map rank equally. OpLogicalNot and OpNegate are
  // left out because they are prefix operators; TokenMinus here means subtraction.
  static const std::vector<std::map<TokenType, const Operation*>> table = {
      {{TokenOr, OpLogicalOr()}},
      {{TokenAnd, OpLogicalAnd()}},
      {{TokenEqualOp, OpEqual()}, {TokenNotEqual, OpNotEqual()}},
      {{TokenGreaterThan, OpGreaterThan()},
       {TokenGreaterThanEq, OpGreaterThanOrEqual()},
       {TokenLessThan, OpLessThan()},
       {TokenLessThanEq, OpLessThanOrEqual()}},
      {{TokenPlus, OpAdd()}, {TokenMinus, OpSubtract()}},
      {{TokenStar, OpMultiply()}, {TokenSlash, OpDivide()}, {TokenPercent, OpModulo()}},
  };
  return table;
}

}  // namespace vexlsyntax
