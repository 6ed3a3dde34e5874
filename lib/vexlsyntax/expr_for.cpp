/*
 * Evaluates a 'for' expression into a tuple, or into an object when it has a key expression. The
 * collection is checked first, then the condition is tried once with unknown iteration variables,
 * and then each element runs in a child scope of its own. Marks of the collection, the conditions
 * and the keys gather in one set that goes on the whole result. An element that cannot be decided
 * clears a shared flag; the loop still runs on to gather diagnostics, and the result is then
 * wholly unknown.
 */
#include "lib/vexlsyntax/expr_for.h"

#include <map>
#include <vector>

#include "platform/dynval/convert.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

using DVal = dynval::Value;
using CtxPtr = std::shared_ptr<const vexl::EvalContext>;

}  // namespace

std::pair<DVal, vexl::Diagnostics> ForExpr::Value(const CtxPtr& ctx) const {
  auto collResult = CollExpr->Value(ctx);
  // Plain names: the lambdas below capture them (clang 14 cannot capture
  // structured bindings).
  DVal& coll = collResult.first;
  vexl::Diagnostics& diags = collResult.second;
  auto problem = [&](const ExprPtr& at, const CtxPtr& in, const char* summary, std::string detail) {
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = summary,
        .Detail = std::move(detail),
        .Subject = at->Range(),
        .Context = SrcRange,
        .Expression = at,
        .EvalContext = in,
    });
  };

  // Tested before the type, or an untyped null would leave through the dynamic case below without
  // a report.
  if (coll.IsNull()) {
    problem(CollExpr, ctx, "Iteration over null value",
            "A null value cannot be used as the collection in a 'for' expression.");
    return {dynval::DynamicVal(), diags};
  }
  if (coll.type().IsDynamic()) return {dynval::DynamicVal(), diags};

  auto unmarkedResult = coll.Unmark();
  DVal& unmarked = unmarkedResult.first;
  auto& marks = unmarkedResult.second;
  const dynval::Type& ct = unmarked.type();
  // The type alone decides, so an unknown value of a type that cannot be iterated is reported too.
  if (!(ct.IsList() || ct.IsMap() || ct.IsSet() || ct.IsTuple() || ct.IsObject())) {
    problem(CollExpr, ctx, "Iteration over non-iterable value",
            text::Sprintf("A value of type %s cannot be used as the collection in a 'for' expression.", ct.FriendlyName()));
    return {dynval::DynamicVal(), diags};
  }

  // A child of ctx with the iteration variables bound.
  auto childWith = [&](const DVal& key, const DVal& val) {
    std::shared_ptr<vexl::EvalContext> child = ctx ? ctx->NewChild() : std::make_shared<vexl::EvalContext>();
    child->Variables.emplace();
    // KeyVar is empty when the expression names only one variable. ValVar is set second, so it
    // wins if both have the same name.
    if (!KeyVar.empty()) (*child->Variables)[KeyVar] = key;
    (*child->Variables)[ValVar] = val;
    return CtxPtr(child);
  };

  if (CondExpr) {
    // Faults that do not depend on the element are found here once, instead of once per element,
    // and even when the collection is empty or unknown.
    auto probe = childWith(dynval::DynamicVal(), dynval::DynamicVal());
    auto [cond, condDiags] = CondExpr->Value(probe);
    diags.Extend(condDiags);
    if (cond.IsNull()) {
      problem(CondExpr, ctx, "Condition is null", "The value of the 'if' clause must not be null.");
      return {dynval::DynamicVal(), diags};
    }
    marks = marks.Union(cond.Marks());
    auto conv = dynval::Convert(cond.Unmark().first, dynval::BoolType());
    if (!conv.ok()) {
      problem(CondExpr, ctx, "Invalid 'for' condition",
              text::Sprintf("The 'if' clause value is invalid: %s.", conv.error().Text()));
      return {dynval::DynamicVal(), diags};
    }
    if (condDiags.HasErrors()) return {dynval::DynamicVal(), diags};
  }

  if (!unmarked.IsKnown()) return {dynval::DynamicVal().WithMarks(marks), diags};

  // Goes to false for good on the first null, unknown or unconvertible condition or key. While it
  // is false, later ones are no longer reported, though diagnostics from evaluating the
  // expressions still are.
  bool known = true;
  // Evaluates the condition for one element: whether the element is kept.
  // The object form tries the conversion before the unknown test.
  auto keep = [&](const CtxPtr& child, bool convertFirst) {
    auto [cond, condDiags] = CondExpr->Value(child);
    diags.Extend(condDiags);
    if (cond.IsNull()) {
      if (known) problem(CondExpr, child, "Invalid 'for' condition", "The value of the 'if' clause must not be null.");
      known = false;
      return false;
    }
    // Added even if the element is then dropped, because its absence also depends on the marked
    // condition.
    marks = marks.Union(cond.Marks());
    DVal plain = cond.Unmark().first;
    // Without convertFirst an unknown condition is not checked for its type: it makes the result
    // unknown with no report.
    if (!convertFirst && !plain.IsKnown()) {
      known = false;
      return false;
    }
    auto conv = dynval::Convert(plain, dynval::BoolType());
    if (!conv.ok()) {
      if (known)
        problem(CondExpr, child, "Invalid 'for' condition",
                text::Sprintf("The 'if' clause value is invalid: %s.", conv.error().Text()));
      known = false;
      return false;
    }
    if (!conv->IsKnown()) {
      known = false;
      return false;
    }
    return conv->True();
  };

  if (KeyExpr) {
    std::map<std::string, DVal> attrs;
    std::map<std::string, std::vector<DVal>> groups;
    for (const auto& [k, v] : unmarked.Elements()) {
      auto child = childWith(k, v);
      if (CondExpr && !keep(child, true)) continue;
      auto [key, keyDiags] = KeyExpr->Value(child);
      diags.Extend(keyDiags);
      if (key.IsNull()) {
        if (known)
          problem(KeyExpr, child, "Invalid object key", "Key expression in 'for' expression must not produce a null value.");
        known = false;
        continue;
      }
      // The name taken from the key is a plain string that cannot carry marks, so they go on the
      // whole object.
      marks = marks.Union(key.Marks());
      DVal plainKey = key.Unmark().first;
      if (!plainKey.IsKnown()) {
        known = false;
        continue;
      }
      auto keyStr = dynval::Convert(plainKey, dynval::StringType());
      if (!keyStr.ok()) {
        if (known)
          problem(KeyExpr, child, "Invalid object key",
                  text::Sprintf("The key expression produced an invalid result: %s.", keyStr.error().Text()));
        known = false;
        continue;
      }
      const std::string& name = keyStr->AsString();
      auto [val, valDiags] = ValExpr->Value(child);
      diags.Extend(valDiags);
      // Grouped, the pairs a=1, b=2, a=3 give a=[1, 3] and b=[2], in order of iteration;
      // ungrouped, the second a is an error and the 1 stays.
      if (Group) {
        groups[name].push_back(std::move(val));
      } else if (attrs.count(name)) {
        problem(KeyExpr, child, "Duplicate object key",
                text::Sprintf("Two different items produced the key %q in this 'for' expression. If duplicates are "
                              "expected, use the ellipsis (...) after the value expression to enable grouping by key.",
                              name));
      } else {
        attrs.emplace(name, std::move(val));
      }
    }
    if (!known) return {dynval::DynamicVal().WithMarks(marks), diags};
    if (Group) {
      for (auto& [name, vals] : groups) attrs.emplace(name, dynval::TupleVal(std::move(vals)));
    }
    return {dynval::ObjectVal(std::move(attrs)).WithMarks(marks), diags};
  }

  std::vector<DVal> vals;
  for (const auto& [k, v] : unmarked.Elements()) {
    auto child = childWith(k, v);
    if (CondExpr && !keep(child, false)) continue;
    auto [val, valDiags] = ValExpr->Value(child);
    diags.Extend(valDiags);
    // Marks on a value stay on that element and are not gathered in marks.
    vals.push_back(std::move(val));
  }
  if (!known) return {dynval::DynamicVal().WithMarks(marks), diags};
  return {dynval::TupleVal(std::move(vals)).WithMarks(marks), diags};
}

void ForExpr::walkChildNodes(const WalkFunc& fn) const {
  // The collection is evaluated outside the scope of the iteration variables, so it is passed as
  // it is; the other expressions go wrapped with the names that are local to them.
  fn(*CollExpr);
  std::set<std::string> names;
  if (!KeyVar.empty()) names.insert(KeyVar);
  if (!ValVar.empty()) names.insert(ValVar);
  if (KeyExpr) fn(ChildScope(names, KeyExpr));
  fn(ChildScope(names, ValExpr));
  if (CondExpr) fn(ChildScope(names, CondExpr));
}

}  // namespace vexlsyntax
