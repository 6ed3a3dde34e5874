// Template expressions: a quoted string or heredoc with interpolations and
// directives.
#pragma once

#include <vector>

#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

// The parts rendered one after the other into a string.
class TemplateExpr final : public Expression {
 public:
  TemplateExpr(exprList parts, vexl::Range src) : Parts(std::move(parts)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return Parts.empty() ? SrcRange.range() : Parts.front()->StartRange(); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    for (const auto& p : Parts) fn(*p);
  }
  // One part, and that a literal: a template without interpolations.
  bool IsStringLiteral() const;

  exprList Parts;  // never empty as the parser builds it
  srcRange SrcRange;  // quotes or heredoc markers included
};

// The result of a for directive: a tuple of strings, joined.
class TemplateJoinExpr final : public Expression, public selfReferring<TemplateJoinExpr> {
 public:
  explicit TemplateJoinExpr(ExprPtr tuple) : Tuple(std::move(tuple)) {}

  vexl::Range Range() const override { return Tuple->Range(); }
  vexl::Range StartRange() const override { return Tuple->StartRange(); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Tuple); }

  exprChild Tuple;
};

// A template that is exactly one interpolation: its value passes through.
class TemplateWrapExpr final : public Expression {
 public:
  TemplateWrapExpr(ExprPtr wrapped, vexl::Range src) : Wrapped(std::move(wrapped)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Wrapped); }

  exprChild Wrapped;
  srcRange SrcRange;
};

}  // namespace vexlsyntax
