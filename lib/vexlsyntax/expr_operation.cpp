/*
 * Evaluates operator expressions: operands are converted to the operation's parameter types, the
 * implementation is called, and failures become diagnostics. A binary node is handed its left
 * operand already evaluated and evaluates the right one itself, while a unary node evaluates its
 * single operand. A failure yields an unknown value of the operation's result type, so an
 * enclosing expression still has a typed value to work with.
 */
#include "lib/vexlsyntax/expr_operation.h"

#include <vector>

#include "platform/dynval/convert.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

vexl::Diagnostic invalidOperand(const char* detailFormat, const errors::Error& err, const ExprPtr& operand,
                                const vexl::Range& context, const std::shared_ptr<const vexl::EvalContext>& ctx) {
  return vexl::Diagnostic{.Severity = vexl::DiagError,
                          .Summary = "Invalid operand",
                          .Detail = text::Sprintf(detailFormat, err.Text()),
                          .Subject = operand->Range(),
                          .Context = context,
                          .Expression = operand,
                          .EvalContext = ctx};
}

vexl::Diagnostic operationFailed(const errors::Error& err, const vexl::Range& subject, ExprPtr self,
                                 const std::shared_ptr<const vexl::EvalContext>& ctx) {
  return vexl::Diagnostic{.Severity = vexl::DiagError,
                          .Summary = "Operation failed",
                          .Detail = text::Sprintf("Error during operation: %s.", err.Text()),
                          .Subject = subject,
                          .Expression = std::move(self),
                          .EvalContext = ctx};
}

}  // namespace

vexl::Range BinaryOpExpr::StartRange() const {
  // Follows left operands in a loop, so a long chain does not deepen the stack. For `a + b + c`
  // held as `(a + b) + c`, it steps through the inner sum and returns the start of `a`.
  const Expression* e = LHS.get();
  while (auto bin = dynamic_cast<const BinaryOpExpr*>(e)) e = bin->LHS.get();
  return e->StartRange();
}

std::pair<dynval::Value, vexl::Diagnostics> BinaryOpExpr::applyLink(
    const std::shared_ptr<const vexl::EvalContext>& ctx, std::pair<dynval::Value, vexl::Diagnostics> lhs) const {
  auto& [lv, lDiags] = lhs;
  const auto& params = Op->Impl.Params();
  const dynval::Parameter& lParam = params.at(0);
  const dynval::Parameter& rParam = params.at(1);

  // Kept apart from the operands' own diagnostics so that conversion failures are listed first. A
  // left operand that fails to convert does not stop the right one from being evaluated, so both
  // can be reported in one pass.
  vexl::Diagnostics convDiags;
  auto lConv = dynval::Convert(lv, lParam.Type);
  if (!lConv.ok())
    convDiags.Append(invalidOperand("Unsuitable value for left operand: %s.", lConv.error(), LHS, SrcRange, ctx));
  auto [rv, rDiags] = RHS->Value(ctx);
  auto rConv = dynval::Convert(rv, rParam.Type);
  if (!rConv.ok())
    convDiags.Append(invalidOperand("Unsuitable value for right operand: %s.", rConv.error(), RHS, SrcRange, ctx));
  if (!lConv.ok() || !rConv.ok()) {
    convDiags.Extend(lDiags);
    convDiags.Extend(rDiags);
    return {dynval::UnknownVal(Op->Type), convDiags};
  }

  auto [l, lMarks] = lConv->Unmark();
  auto [r, rMarks] = rConv->Unmark();
  dynval::MarkSet marks = lMarks.Union(rMarks);

  // Has to run before the error check below: for `false && x` with an error in `x`, the forced
  // false is returned with only the diagnostics the short circuit picked. The right operand has
  // been evaluated by then; only its outcome is disregarded.
  if (Op->ShortCircuit) {
    if (auto forced = Op->ShortCircuit(l, r, lDiags, rDiags)) return {forced->first.WithMarks(marks), forced->second};
  }

  vexl::Diagnostics diags = lDiags;
  diags.Extend(rDiags);
  if (diags.HasErrors()) return {dynval::UnknownVal(Op->Type).WithMarks(marks), diags};

  auto result = Op->Impl.Call({l, r});
  if (!result.ok()) {
    diags.Append(operationFailed(result.error(), SrcRange, self(), ctx));
    return {dynval::UnknownVal(Op->Type), diags};
  }
  return {result->WithMarks(marks), diags};
}

std::pair<dynval::Value, vexl::Diagnostics> UnaryOpExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  const dynval::Parameter& param = Op->Impl.Params().at(0);
  auto [v, diags] = Val->Value(ctx);
  auto conv = dynval::Convert(v, param.Type);
  if (!conv.ok())
    diags.Append(invalidOperand("Unsuitable value for unary operand: %s.", conv.error(), Val, SrcRange, ctx));
  // Covers both an error from the operand itself and the failed conversion just appended, so
  // `conv` holds a value whenever the call below is reached.
  if (diags.HasErrors()) return {dynval::UnknownVal(Op->Type), diags};

  auto result = Op->Impl.Call({*conv});
  if (!result.ok()) {
    diags.Append(operationFailed(result.error(), SrcRange, self(), ctx));
    return {dynval::UnknownVal(Op->Type), diags};
  }
  return {*result, diags};
}

}  // namespace vexlsyntax
