// Binary and prefix operator expressions.
#pragma once

#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/operation.h"

namespace vexlsyntax {

class BinaryOpExpr final : public Expression {
 public:
  BinaryOpExpr(ExprPtr lhs, const Operation* op, ExprPtr rhs, vexl::Range src)
      : LHS(std::move(lhs)), Op(op), RHS(std::move(rhs)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  // Frees a long chain of left operands one by one instead of recursively.
  ~BinaryOpExpr() override;

  vexl::Range StartRange() const override;
  // A chain of left operands is evaluated in a loop, not recursively.
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    fn(*LHS);
    fn(*RHS);
  }

  ExprPtr LHS;
  const Operation* Op;
  ExprPtr RHS;
  vexl::Range SrcRange;

 private:
  // The operation applied to the left operand's evaluation result.
  std::pair<dynval::Value, vexl::Diagnostics> combine(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                      dynval::Value lv, vexl::Diagnostics lDiags) const;
};

class UnaryOpExpr final : public Expression {
 public:
  UnaryOpExpr(const Operation* op, ExprPtr val, vexl::Range src, vexl::Range symbol)
      : Op(op), Val(std::move(val)), SrcRange(std::move(src)), SymbolRange(std::move(symbol)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SymbolRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Val); }

  const Operation* Op;
  ExprPtr Val;
  vexl::Range SrcRange;
  vexl::Range SymbolRange;  // the operator symbol
};

}  // namespace vexlsyntax
