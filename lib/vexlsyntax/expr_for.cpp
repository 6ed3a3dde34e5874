#include "lib/vexlsyntax/expr_for.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> ForExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "for");
}

void ForExpr::walkChildNodes(const WalkFunc& fn) const {
  fn(*CollExpr);
  std::set<std::string> names;
  if (!KeyVar.empty()) names.insert(KeyVar);
  if (!ValVar.empty()) names.insert(ValVar);
  if (KeyExpr) fn(ChildScope(names, KeyExpr));
  fn(ChildScope(names, ValExpr));
  if (CondExpr) fn(ChildScope(names, CondExpr));
}

}  // namespace vexlsyntax
