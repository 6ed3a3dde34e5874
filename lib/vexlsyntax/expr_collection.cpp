#include "lib/vexlsyntax/expr_collection.h"

#include "lib/vexl/static_analysis.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> TupleConsExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "tuple constructor");
}

std::pair<dynval::Value, vexl::Diagnostics> ObjectConsExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "object constructor");
}

std::optional<std::vector<vexl::KeyValuePair>> ObjectConsExpr::ExprMap() const {
  std::vector<vexl::KeyValuePair> out;
  out.reserve(Items.size());
  for (const auto& item : Items) out.push_back({item.KeyExpr, item.ValueExpr});
  return out;
}

std::pair<dynval::Value, vexl::Diagnostics> ObjectConsKeyExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "object key");
}

void ObjectConsKeyExpr::walkChildNodes(const WalkFunc& fn) const {
  if (!vexl::ExprAsKeyword(Wrapped).empty()) return;
  fn(*Wrapped);
}

std::optional<vexl::Traversal> ObjectConsKeyExpr::AsTraversal() const {
  if (ForceNonLiteral) return std::nullopt;
  auto [trav, diags] = vexl::AbsTraversalForExpr(Wrapped);
  if (diags.HasErrors()) return std::nullopt;
  return trav;
}

}  // namespace vexlsyntax
