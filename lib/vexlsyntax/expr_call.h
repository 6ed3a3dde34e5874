// Function call expressions.
#pragma once

#include <string>
#include <vector>

#include "lib/vexl/expression.h"
#include "lib/vexlsyntax/node.h"

namespace vexlsyntax {

class FunctionCallExpr final : public Expression, public vexl::ExprCallProbe {
 public:
  FunctionCallExpr(std::string name, std::vector<ExprPtr> args, bool expandFinal, vexl::Range nameRange,
                   vexl::Range openParen, vexl::Range closeParen)
      : Name(std::move(name)),
        Args(std::move(args)),
        ExpandFinal(expandFinal),
        NameRange(std::move(nameRange)),
        OpenParenRange(std::move(openParen)),
        CloseParenRange(std::move(closeParen)) {}

  // From the name to the closing parenthesis.
  vexl::Range Range() const override { return vexl::RangeBetween(NameRange, CloseParenRange); }
  // From the name to the opening parenthesis.
  vexl::Range StartRange() const override { return vexl::RangeBetween(NameRange, OpenParenRange); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    for (const auto& a : Args) fn(*a);
  }
  // The call read without evaluation, made afresh on each call.
  std::shared_ptr<const vexl::StaticCall> ExprCall() const override;

  std::string Name;  // one identifier, or several joined by "::"
  std::vector<ExprPtr> Args;
  bool ExpandFinal;  // the last argument is expanded into several
  vexl::Range NameRange;
  vexl::Range OpenParenRange;
  vexl::Range CloseParenRange;
};

}  // namespace vexlsyntax
