/*
 * Finds the part of an expression that can be read as a call, list, map or variable reference,
 * without evaluating it. The free functions follow the unwrap chain to the first expression whose
 * Probes mask offers the wanted form, then call that expression's own method. If either step gives
 * nothing, the result is empty and comes with one error, except that ExprAsKeyword reports
 * nothing.
 */
#include "lib/vexl/static_analysis.h"

namespace vexl {

namespace {

// The expression that expr unwraps to which offers probe; null if none.
ExpressionPtr unwrapTo(const ExpressionPtr& expr, ExprProbe probe) {
  return UnwrapExpressionUntil(expr, [probe](const Expression& e) { return (e.Probes() & probe) != 0; });
}

Diagnostics invalid(const Range& subject, const char* detail) {
  Diagnostics diags;
  diags.Append(Diagnostic{.Severity = DiagError, .Summary = "Invalid expression", .Detail = detail, .Subject = subject});
  return diags;
}

}  // namespace

// The defaults offer nothing, so an expression kind overrides only the forms it supports. Its
// Probes mask must also have the matching bit, or the lookups below pass it over.
std::shared_ptr<const StaticCall> Expression::ExprCall() const { return nullptr; }
std::optional<std::vector<ExpressionPtr>> Expression::ExprList() const { return std::nullopt; }
std::optional<std::vector<KeyValuePair>> Expression::ExprMap() const { return std::nullopt; }
std::optional<Traversal> Expression::AsTraversal() const { return std::nullopt; }
ExpressionPtr Expression::UnwrapExpression() const { return nullptr; }

ExpressionPtr UnwrapExpressionUntil(const ExpressionPtr& expr, const std::function<bool(const Expression&)>& test) {
  ExpressionPtr cur = expr;
  while (cur) {
    // Tested before unwrapping, so the outermost match wins even when it could be unwrapped
    // further.
    if (test(*cur)) return cur;
    if ((cur->Probes() & ProbeUnwrap) == 0) return nullptr;
    cur = cur->UnwrapExpression();
  }
  return nullptr;
}

// As in the three functions after it, expr must not be null, since the failure report reads its
// range.
std::pair<std::shared_ptr<const StaticCall>, Diagnostics> ExprCall(const ExpressionPtr& expr) {
  if (auto p = unwrapTo(expr, ProbeCall)) {
    if (auto call = p->ExprCall()) return {call, {}};
  }
  return {nullptr, invalid(expr->StartRange(), "A static function call is required.")};
}

std::pair<std::vector<ExpressionPtr>, Diagnostics> ExprList(const ExpressionPtr& expr) {
  if (auto p = unwrapTo(expr, ProbeList)) {
    if (auto list = p->ExprList()) return {std::move(*list), {}};
  }
  return {{}, invalid(expr->StartRange(), "A static list expression is required.")};
}

std::pair<std::vector<KeyValuePair>, Diagnostics> ExprMap(const ExpressionPtr& expr) {
  if (auto p = unwrapTo(expr, ProbeMap)) {
    if (auto items = p->ExprMap()) return {std::move(*items), {}};
  }
  return {{}, invalid(expr->StartRange(), "A static map expression is required.")};
}

std::pair<Traversal, Diagnostics> AbsTraversalForExpr(const ExpressionPtr& expr) {
  if (auto p = unwrapTo(expr, ProbeTraversal)) {
    if (auto trav = p->AsTraversal()) return {std::move(*trav), {}};
  }
  return {{},
          invalid(expr->Range(),
                  "A single static variable reference is required: only attribute access and indexing with "
                  "constant keys. No calculations, function calls, template expressions, etc are allowed here.")};
}

std::string ExprAsKeyword(const ExpressionPtr& expr) {
  auto p = unwrapTo(expr, ProbeTraversal);
  if (!p) return "";
  auto trav = p->AsTraversal();
  // One step means a bare name: foo passes, while foo.bar has two steps and does not. RootName
  // stops the program on a relative traversal, so the single step must be a root step.
  if (!trav || trav->size() != 1) return "";
  return trav->RootName();
}

}  // namespace vexl
