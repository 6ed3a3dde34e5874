#include "lib/vexl/static_analysis.h"

namespace vexl {

namespace {

template <class Probe>
const Probe* unwrapTo(const ExpressionPtr& expr) {
  auto found = UnwrapExpressionUntil(expr, [](const Expression& e) { return dynamic_cast<const Probe*>(&e) != nullptr; });
  return found ? dynamic_cast<const Probe*>(found.get()) : nullptr;
}

Diagnostics invalid(const Range& subject, const char* detail) {
  Diagnostics diags;
  diags.Append(Diagnostic{.Severity = DiagError, .Summary = "Invalid expression", .Detail = detail, .Subject = subject});
  return diags;
}

}  // namespace

ExpressionPtr UnwrapExpressionUntil(const ExpressionPtr& expr, const std::function<bool(const Expression&)>& test) {
  ExpressionPtr cur = expr;
  while (cur) {
    if (test(*cur)) return cur;
    auto unwrap = dynamic_cast<const UnwrapProbe*>(cur.get());
    if (!unwrap) return nullptr;
    cur = unwrap->UnwrapExpression();
  }
  return nullptr;
}

std::pair<std::shared_ptr<const StaticCall>, Diagnostics> ExprCall(const ExpressionPtr& expr) {
  if (auto p = unwrapTo<ExprCallProbe>(expr)) {
    if (auto call = p->ExprCall()) return {call, {}};
  }
  return {nullptr, invalid(expr->StartRange(), "A static function call is required.")};
}

std::pair<std::vector<ExpressionPtr>, Diagnostics> ExprList(const ExpressionPtr& expr) {
  if (auto p = unwrapTo<ExprListProbe>(expr)) {
    if (auto list = p->ExprList()) return {std::move(*list), {}};
  }
  return {{}, invalid(expr->StartRange(), "A static list expression is required.")};
}

std::pair<std::vector<KeyValuePair>, Diagnostics> ExprMap(const ExpressionPtr& expr) {
  if (auto p = unwrapTo<ExprMapProbe>(expr)) {
    if (auto items = p->ExprMap()) return {std::move(*items), {}};
  }
  return {{}, invalid(expr->StartRange(), "A static map expression is required.")};
}

std::pair<Traversal, Diagnostics> AbsTraversalForExpr(const ExpressionPtr& expr) {
  if (auto p = unwrapTo<TraversalProbe>(expr)) {
    if (auto trav = p->AsTraversal()) return {std::move(*trav), {}};
  }
  return {{},
          invalid(expr->Range(),
                  "A single static variable reference is required: only attribute access and indexing with "
                  "constant keys. No calculations, function calls, template expressions, etc are allowed here.")};
}

std::string ExprAsKeyword(const ExpressionPtr& expr) {
  auto p = unwrapTo<TraversalProbe>(expr);
  if (!p) return "";
  auto trav = p->AsTraversal();
  if (!trav || trav->size() != 1) return "";
  return trav->RootName();
}

}  // namespace vexl
