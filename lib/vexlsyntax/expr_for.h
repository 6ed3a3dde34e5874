// For expressions.
#pragma once

#include <set>
#include <string>

#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

class ForExpr final : public Expression {
 public:
  ForExpr() = default;

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  // The collection; then a child scope each for the key, the value and the
  // condition expression, binding the iteration variables.
  void walkChildNodes(const WalkFunc& fn) const override;

  std::string KeyVar;  // empty when only one variable is declared
  std::string ValVar;
  ExprPtr CollExpr;
  ExprPtr KeyExpr;   // present exactly for the object form
  ExprPtr ValExpr;
  ExprPtr CondExpr;  // the if clause, when there is one
  bool Group = false;  // values of equal keys are grouped (object form)
  srcRange SrcRange;
  srcRange OpenRange;
  srcRange CloseRange;
};

}  // namespace vexlsyntax
