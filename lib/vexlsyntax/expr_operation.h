// Binary and prefix operator expressions.
#pragma once

#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/operation.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

// A chain link whose left operand may itself be a link. The base `selfReferring` supplies
// `self()`, which lets a failed operation attach this node to its diagnostic.
class BinaryOpExpr final : public Expression, public chainLink, public selfReferring<BinaryOpExpr> {
 public:
  BinaryOpExpr(ExprPtr lhs, const Operation* op, ExprPtr rhs, vexl::Range src)
      : LHS(std::move(lhs)), Op(op), RHS(std::move(rhs)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  // The body runs before the members are destroyed, so `releaseChain` still finds the left operand
  // in place.
  ~BinaryOpExpr() override { releaseChain(LHS); }

  vexl::Range StartRange() const override;
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return evalChain(*this, ctx);
  }
  // Visits left before right, the order in which the operands are evaluated.
  void walkChildNodes(const WalkFunc& fn) const override {
    fn(*LHS);
    fn(*RHS);
  }

  exprChild LHS;
  // Not owned and dereferenced without a check, so it must be non-null and outlive the node.
  const Operation* Op;
  exprChild RHS;
  srcRange SrcRange;

  const exprChild& chainHead() const override { return LHS; }
  // The operation applied to the left operand's evaluation result.
  std::pair<dynval::Value, vexl::Diagnostics> applyLink(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                        std::pair<dynval::Value, vexl::Diagnostics> lhs) const override;
};

class UnaryOpExpr final : public Expression, public selfReferring<UnaryOpExpr> {
 public:
  UnaryOpExpr(const Operation* op, ExprPtr val, vexl::Range src, vexl::Range symbol)
      : Op(op), Val(std::move(val)), SrcRange(std::move(src)), SymbolRange(std::move(symbol)) {}

  vexl::Range Range() const override { return SrcRange; }
  // The symbol comes first in a prefix expression, so `!y` starts at `!` and not at its operand.
  vexl::Range StartRange() const override { return SymbolRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Val); }

  const Operation* Op;
  exprChild Val;
  srcRange SrcRange;
  srcRange SymbolRange;  // the operator symbol
};

}  // namespace vexlsyntax
