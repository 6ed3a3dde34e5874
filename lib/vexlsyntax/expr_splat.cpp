/*
 * Evaluates splats by binding one source element after another to the anonymous symbol and
 * evaluating the per-element expression against that binding. Bindings are keyed by the address of
 * the evaluation context and guarded by a lock, so the binding and the evaluation that reads it
 * must use the same context. Where elements are unknown, absent or failed, the result type is
 * worked out by a trial evaluation with unknown elements instead.
 */
#include "lib/vexlsyntax/expr_splat.h"

#include <mutex>
#include <vector>

#include "lib/vexl/stop.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> AnonSymbolExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  if (!ctx) return {dynval::DynamicVal(), {}};
  // A shared lock lets readers run side by side. The value is copied into the result before the
  // lock is released, so a later rebind cannot disturb it.
  std::shared_lock lock(valuesLock_);
  if (values_) {
    // Looks for this exact context; a binding made for a parent context is not found.
    auto it = values_->find(ctx.get());
    if (it != values_->end()) return {it->second, {}};
  }
  return {dynval::DynamicVal(), {}};
}

void AnonSymbolExpr::SetValue(const vexl::EvalContext* ctx, dynval::Value v) const {
  if (!ctx) vexl::Stop("can't setValue for a nil EvalContext");
  std::unique_lock lock(valuesLock_);
  if (!values_) values_ = std::make_unique<std::map<const vexl::EvalContext*, dynval::Value>>();
  (*values_)[ctx] = std::move(v);
}

void AnonSymbolExpr::ClearValue(const vexl::EvalContext* ctx) const {
  if (!ctx) vexl::Stop("can't clearValue for a nil EvalContext");
  std::unique_lock lock(valuesLock_);
  if (values_) values_->erase(ctx);
}

namespace {

using DVal = dynval::Value;
using CtxPtr = std::shared_ptr<const vexl::EvalContext>;

// Binds an element for one context and removes the binding on every way
// out of the scope, exceptions included.
class Binding {
 public:
  Binding(const AnonSymbolExpr& item, const vexl::EvalContext* ctx) : item_(item), ctx_(ctx) {}
  ~Binding() { item_.ClearValue(ctx_); }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  void Set(DVal v) const { item_.SetValue(ctx_, std::move(v)); }

 private:
  const AnonSymbolExpr& item_;
  const vexl::EvalContext* ctx_;
};

bool isSequence(const dynval::Type& t) { return t.IsTuple() || t.IsList() || t.IsSet(); }

}  // namespace

std::pair<dynval::Type, vexl::Diagnostics> SplatExpr::resultType(const CtxPtr& ctx, const dynval::Type& source) const {
  // A separate child context gives the trial bindings their own key, so clearing them cannot
  // remove a binding held for `ctx`. Without a context an empty one is made, because binding to
  // null stops the program.
  CtxPtr child = ctx ? CtxPtr(ctx->NewChild()) : std::make_shared<const vexl::EvalContext>();
  auto eachType = [&](const dynval::Type& elem, vexl::Diagnostics& diags) {
    Binding bind(*Item, child.get());
    bind.Set(dynval::UnknownVal(elem));
    auto [v, d] = Each->Value(child);
    diags.Extend(d);
    return v.type();
  };
  vexl::Diagnostics diags;
  if (source.IsList() || source.IsSet()) {
    dynval::Type t = eachType(source.ElementType(), diags);
    return {dynval::ListType(t), diags};
  }
  if (source.IsTuple()) {
    std::vector<dynval::Type> types;
    // Tuple elements may differ in type, so each is tried on its own; a list or set needs a single
    // trial for its one element type.
    for (const auto& et : source.TupleElementTypes()) types.push_back(eachType(et, diags));
    return {dynval::TupleType(std::move(types)), diags};
  }
  return {dynval::DynamicPseudoType(), diags};
}

std::pair<DVal, vexl::Diagnostics> SplatExpr::applyLink(const CtxPtr& ctx, std::pair<DVal, vexl::Diagnostics> source) const {
  auto& [src, diags] = source;
  if (diags.HasErrors()) return {dynval::DynamicVal(), diags};

  bool sequence = isSequence(src.type());
  if (src.IsNull()) {
    // A null that is not a sequence counts as no elements and gives an empty tuple, whereas a null
    // list, set or tuple is an error.
    if (!sequence) return {dynval::EmptyTupleVal().WithMarks(src.Marks()), diags};
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Splat of null value",
        .Detail = "Splat expressions (with the * symbol) cannot be applied to null sequences.",
        .Subject = Source->Range(),
        .Context = vexl::RangeBetween(Source->Range(), MarkerRange),
        .Expression = Source,
        .EvalContext = ctx,
    });
    return {dynval::DynamicVal(), diags};
  }
  // Such a source could turn out to be a sequence or a single value, so not even the result type
  // can be told.
  if (src.type().IsDynamic()) return {dynval::DynamicVal().WithMarks(src.Marks()), diags};

  bool mayBeNull = false;
  if (!sequence) {
    // A single value is treated as a one-element tuple, so `5[*]` gives `[5]`. An unknown one that
    // may be null is noted before the wrapping hides it.
    mayBeNull = !src.IsKnown() && src.Unmark().first.Range().CouldBeNull();
    src = dynval::TupleVal({src}).WithMarks(src.Marks());
  }

  if (!src.IsKnown()) {
    auto [rt, rdiags] = resultType(ctx, src.type());
    diags.Extend(rdiags);
    DVal unknown = dynval::UnknownVal(rt);
    if (!rt.IsDynamic()) {
      auto b = unknown.Refine();
      b.NotNull();
      // One result per element means the source's length bounds carry over: an unknown list of 2
      // to 5 elements gives an unknown list of 2 to 5 results.
      if (rt.IsList() && (src.type().IsList() || src.type().IsSet())) {
        dynval::ValueRange r = src.Unmark().first.Range();
        b.CollectionLengthLowerBound(r.LengthLowerBound());
        if (r.LengthUpperBound()) b.CollectionLengthUpperBound(*r.LengthUpperBound());
      }
      unknown = b.NewValue();
    }
    return {unknown.WithMarks(src.Marks()), diags};
  }

  auto [plain, marks] = src.Unmark();
  CtxPtr evalCtx = ctx ? ctx : std::make_shared<const vexl::EvalContext>();
  std::vector<DVal> results;
  bool failed = false;
  {
    Binding bind(*Item, evalCtx.get());
    for (const auto& [k, elem] : plain.Elements()) {
      (void)k;
      bind.Set(elem);
      auto [v, d] = Each->Value(evalCtx);
      diags.Extend(d);
      if (d.HasErrors()) failed = true;
      results.push_back(std::move(v));
    }
  }

  // The outcome could be an empty tuple or a one-element tuple, which are different types, so the
  // computed results are dropped. The loop has still gathered their diagnostics.
  if (mayBeNull) return {dynval::DynamicVal().WithMarks(marks), diags};
  if (failed) {
    // Keeps the result type although an element failed. The trial's diagnostics are ignored since
    // the failure is already in `diags`.
    auto [rt, rdiags] = resultType(evalCtx, plain.type());
    (void)rdiags;
    return {dynval::UnknownVal(rt).WithMarks(marks), diags};
  }
  if (plain.type().IsList() || plain.type().IsSet()) {
    // With no results there is nothing to take the list's element type from, so a trial evaluation
    // supplies it.
    if (results.empty()) {
      auto [rt, rdiags] = resultType(evalCtx, plain.type());
      diags.Extend(rdiags);
      return {dynval::ListValEmpty(rt.ElementType()).WithMarks(marks), diags};
    }
    auto list = dynval::ListVal(std::move(results));
    if (!list.ok()) {
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Invalid nested splat expressions",
          .Detail = "The second level of splat expression produced elements of different types, so it isn't possible "
                    "to construct a valid list to represent the top-level result.\n\nConsider using a for expression "
                    "instead, to produce a tuple-typed result which can therefore have non-homogenous element types.",
          .Subject = Each->Range(),
          .Context = SrcRange,
      });
      return {dynval::DynamicVal(), diags};
    }
    return {list->WithMarks(marks), diags};
  }
  return {dynval::TupleVal(std::move(results)).WithMarks(marks), diags};
}

}  // namespace vexlsyntax
