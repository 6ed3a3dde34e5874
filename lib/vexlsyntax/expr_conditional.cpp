/*
 * Evaluates a conditional expression and words the error for results whose types do not agree.
 * Both results are evaluated first, since their types settle the type of the whole; only then is
 * the condition evaluated and one result chosen and converted. The diagnostics of a result are
 * passed on only if it is the one chosen. Marks come off all three values before the choice, and
 * their union goes on the chosen or merged value, so the result not chosen adds its marks too.
 */
#include "lib/vexlsyntax/expr_conditional.h"

#include <optional>

#include "platform/dynval/convert.h"
#include "platform/dynval/unify.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

using dynval::Value;

constexpr const char* kInconsistent = "Inconsistent conditional result types";

// The looser of two bounds: lower picks the smaller, upper the greater; on
// a tie the bound is inclusive when either is.
std::optional<dynval::NumberBound> looser(const std::optional<dynval::NumberBound>& a,
                                          const std::optional<dynval::NumberBound>& b, bool lower) {
  // A side without a bound is unlimited in that direction, so the two together are as well.
  if (!a || !b) return std::nullopt;
  int cmp = a->Bound.Cmp(b->Bound);
  if (cmp == 0) return dynval::NumberBound{a->Bound, a->Inclusive || b->Inclusive};
  // With bounds 3 and 5 cmp is negative: lower true gives a, the 3, and lower false gives b, the
  // 5.
  return (cmp < 0) == lower ? a : b;
}

// The unknown result of an unknown condition: what both results share.
Value mergeUnknown(const dynval::Type& type, const Value& t, const Value& f) {
  // Whichever way the condition goes the outcome is null, so the result is known after all.
  if (t.IsNull() && f.IsNull()) return dynval::NullVal(type);
  dynval::ValueRange tr = t.Range(), fr = f.Range();
  bool notNull = tr.DefinitelyNotNull() && fr.DefinitelyNotNull();
  const dynval::Type& tt = t.type();
  const dynval::Type& ft = f.type();
  // Ranges 1 to 3 and 5 to 9 merge to 1 to 9: the values of either side must fit, even if that
  // lets in 4, which neither allows.
  if (tt.Equals(dynval::NumberType()) && ft.Equals(dynval::NumberType())) {
    auto b = dynval::UnknownVal(dynval::NumberType()).Refine();
    if (notNull) b.NotNull();
    if (auto lo = looser(tr.NumberLowerBound(), fr.NumberLowerBound(), true)) b.NumberRangeLowerBound(lo->Bound, lo->Inclusive);
    if (auto hi = looser(tr.NumberUpperBound(), fr.NumberUpperBound(), false)) b.NumberRangeUpperBound(hi->Bound, hi->Inclusive);
    return b.NewValue();
  }
  auto b = dynval::UnknownVal(type).Refine();
  if (notNull) b.NotNull();
  // Lengths carry over only when both sides have the same collection type. Lengths 2 to 3 and 5 to
  // 6 merge to 2 to 6; if one side has no upper limit, none is set.
  if (tt.IsCollection() && tt.Equals(ft) && type.IsCollection()) {
    b.CollectionLengthLowerBound(std::min(tr.LengthLowerBound(), fr.LengthLowerBound()));
    if (tr.LengthUpperBound() && fr.LengthUpperBound())
      b.CollectionLengthUpperBound(std::max(*tr.LengthUpperBound(), *fr.LengthUpperBound()));
  }
  return b.NewValue();
}

// Whatever is neither list nor map reads as a set, so t must be a collection.
const char* collectionNoun(const dynval::Type& t) {
  if (t.IsList()) return "list";
  if (t.IsMap()) return "map";
  return "set";
}

bool sameCollectionKind(const dynval::Type& a, const dynval::Type& b) {
  return a.IsCollection() && a.kind() == b.kind();
}

}  // namespace

// Recurses into the first difference and puts each level's text in front of the next: if attribute
// x differs only in its attribute y, the message names x, then y. A pair of types that gives no
// closer reason falls through to the comparison of names at the end.
std::string describeConditionalTypeMismatch(const dynval::Type& t, const dynval::Type& f) {
  if (t.IsObject() && f.IsObject()) {
    const auto& ta = t.AttributeTypes();
    const auto& fa = f.AttributeTypes();
    for (const auto& [name, at] : ta) {
      auto it = fa.find(name);
      if (it == fa.end())
        return text::Sprintf("The 'true' value includes object attribute %q, which is absent in the 'false' value", name);
      if (!at.Equals(it->second))
        return text::Sprintf("Type mismatch for object attribute %q: %s", name,
                             describeConditionalTypeMismatch(at, it->second));
    }
    for (const auto& [name, ft] : fa) {
      if (!ta.count(name))
        return text::Sprintf("The 'false' value includes object attribute %q, which is absent in the 'true' value", name);
    }
  } else if (t.IsTuple() && f.IsTuple()) {
    const auto& te = t.TupleElementTypes();
    const auto& fe = f.TupleElementTypes();
    if (te.size() != fe.size())
      return text::Sprintf("The 'true' tuple has length %d, but the 'false' tuple has length %d",
                           static_cast<int64_t>(te.size()), static_cast<int64_t>(fe.size()));
    for (size_t i = 0; i < te.size(); ++i) {
      if (!te[i].Equals(fe[i]))
        return text::Sprintf("Type mismatch for tuple element %d: %s", static_cast<int64_t>(i),
                             describeConditionalTypeMismatch(te[i], fe[i]));
    }
  } else if (sameCollectionKind(t, f)) {
    const auto& te = t.ElementType();
    const auto& fe = f.ElementType();
    if ((te.IsObject() && fe.IsObject()) || (te.IsTuple() && fe.IsTuple()))
      return text::Sprintf("Mismatched %s element types: %s", collectionNoun(t), describeConditionalTypeMismatch(te, fe));
  }
  // With equal names the last sentence would say the same of both sides, so a general one stands
  // in for it.
  if (t.FriendlyName() == f.FriendlyName())
    return "At least one deeply-nested attribute or element is not compatible across both the 'true' and the "
           "'false' value";
  return text::Sprintf("The 'true' value is %s, but the 'false' value is %s", t.FriendlyName(), f.FriendlyName());
}

std::pair<Value, vexl::Diagnostics> ConditionalExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  auto [tv, tDiags] = TrueResult->Value(ctx);
  auto [fv, fDiags] = FalseResult->Value(ctx);

  // The result type and the conversion of each result to it.
  std::optional<dynval::Type> type;
  // A conversion left empty means the result is used as it is.
  dynval::Conversion tConv, fConv;
  const dynval::Value plainNull = dynval::NullVal(dynval::DynamicPseudoType());
  // An untyped null takes the type of the other result: in c ? null : 5 the type is that of 5, and
  // tConv turns the null into one of that type.
  if (tv.RawEquals(plainNull)) {
    type = fv.type();
    tConv = dynval::GetConversionUnsafe(dynval::DynamicPseudoType(), *type);
  } else if (fv.RawEquals(plainNull)) {
    type = tv.type();
    fConv = dynval::GetConversionUnsafe(dynval::DynamicPseudoType(), *type);
  } else if (tv.type().IsDynamic() || fv.type().IsDynamic()) {
    // No common type can be worked out yet, so each result keeps its own type unconverted.
    type = dynval::DynamicPseudoType();
  } else if (auto u = dynval::UnifyUnsafe({tv.type(), fv.type()})) {
    type = u->type;
    tConv = u->conversions[0];
    fConv = u->conversions[1];
  }
  // Returns before the condition is evaluated, so the mismatch is reported whatever the condition
  // would be.
  if (!type) {
    vexl::Diagnostics diags;
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = kInconsistent,
        .Detail = text::Sprintf("The true and false result expressions must have consistent types. %s.",
                                describeConditionalTypeMismatch(tv.type(), fv.type())),
        .Subject = vexl::RangeBetween(TrueResult->Range(), FalseResult->Range()),
        .Context = SrcRange,
        .Expression = self(),
        .EvalContext = ctx,
    });
    return {dynval::DynamicVal(), diags};
  }

  auto condResult = Condition->Value(ctx);
  dynval::Value& cond = condResult.first;
  vexl::Diagnostics& diags = condResult.second;
  auto condError = [&](const char* summary, const char* detail) {
    diags.Append(vexl::Diagnostic{.Severity = vexl::DiagError,
                                  .Summary = summary,
                                  .Detail = detail,
                                  .Subject = Condition->Range(),
                                  .Context = SrcRange,
                                  .Expression = Condition,
                                  .EvalContext = ctx});
  };
  // Must come before the conversion to bool and the call of True below. The unknown keeps the
  // agreed type for the expressions around it.
  if (cond.IsNull()) {
    condError("Null condition", "The condition value is null. Conditions must either be true or false.");
    return {dynval::UnknownVal(*type), diags};
  }

  auto [rawCond, condMarks] = cond.Unmark();
  auto [rawT, tMarks] = tv.Unmark();
  auto [rawF, fMarks] = fv.Unmark();
  dynval::MarkSet marks = condMarks.Union(tMarks).Union(fMarks);

  if (!rawCond.IsKnown()) return {mergeUnknown(*type, rawT, rawF).WithMarks(marks), diags};

  auto b = dynval::Convert(rawCond, dynval::BoolType());
  if (!b.ok()) {
    condError("Incorrect condition type", "The condition expression must be of type bool.");
    return {dynval::UnknownVal(*type), diags};
  }

  bool chooseTrue = b->True();
  const ExprPtr& chosen = chooseTrue ? TrueResult : FalseResult;
  diags.Extend(chooseTrue ? tDiags : fDiags);
  dynval::Value result = chooseTrue ? rawT : rawF;
  const dynval::Conversion& conv = chooseTrue ? tConv : fConv;
  if (conv) {
    auto converted = conv(result);
    if (converted.ok()) {
      result = *converted;
    } else {
      // Types that unify can still hold a value that does not convert, so the failure shows only
      // here, and only for the chosen result.
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = kInconsistent,
          .Detail = text::Sprintf(chooseTrue ? "The true result value has the wrong type: %s."
                                             : "The false result value has the wrong type: %s.",
                                  converted.error().Text()),
          .Subject = chosen->Range(),
          .Context = SrcRange,
          .Expression = chosen,
          .EvalContext = ctx,
      });
      result = dynval::UnknownVal(*type);
    }
  }
  return {result.WithMarks(marks), diags};
}

}  // namespace vexlsyntax
