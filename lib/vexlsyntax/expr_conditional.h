// Conditional expressions.
#pragma once

#include <string>

#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"
#include "platform/dynval/type.h"

namespace vexlsyntax {

class ConditionalExpr final : public Expression, public selfReferring<ConditionalExpr> {
 public:
  ConditionalExpr(ExprPtr cond, ExprPtr t, ExprPtr f, vexl::Range src)
      : Condition(std::move(cond)), TrueResult(std::move(t)), FalseResult(std::move(f)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return Condition->StartRange(); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    fn(*Condition);
    fn(*TrueResult);
    fn(*FalseResult);
  }

  exprChild Condition;
  exprChild TrueResult;
  exprChild FalseResult;
  srcRange SrcRange;
};

// Why the true result type t and the false result type f, which do not
// unify, are incompatible: the first attribute or element that differs.
std::string describeConditionalTypeMismatch(const dynval::Type& t, const dynval::Type& f);

}  // namespace vexlsyntax
