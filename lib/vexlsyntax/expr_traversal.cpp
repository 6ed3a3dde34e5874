#include "lib/vexlsyntax/expr_traversal.h"

#include "lib/vexl/index.h"
#include "lib/vexl/static_analysis.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> LiteralValueExpr::Value(const std::shared_ptr<const vexl::EvalContext>&) const {
  return {Val, {}};
}

std::optional<vexl::Traversal> LiteralValueExpr::AsTraversal() const {
  const char* name = nullptr;
  if (Val.IsNull()) {
    name = "null";
  } else if (Val.type().Equals(dynval::BoolType()) && Val.IsKnown() && !Val.IsMarked()) {
    name = Val.True() ? "true" : "false";
  }
  if (!name) return std::nullopt;
  return vexl::Traversal{std::make_shared<vexl::TraverseRoot>(name, SrcRange)};
}

std::pair<dynval::Value, vexl::Diagnostics> ScopeTraversalExpr::Value(
    const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  auto [v, diags] = Traversal.TraverseAbs(ctx);
  attach(diags, ctx);
  return {v, diags};
}

std::pair<dynval::Value, vexl::Diagnostics> RelativeTraversalExpr::applyLink(
    const std::shared_ptr<const vexl::EvalContext>& ctx, std::pair<dynval::Value, vexl::Diagnostics> source) const {
  auto& [src, diags] = source;
  auto [v, relDiags] = Traversal.TraverseRel(src);
  attach(relDiags, ctx);
  diags.Extend(relDiags);
  return {v, diags};
}

std::optional<vexl::Traversal> RelativeTraversalExpr::AsTraversal() const {
  auto [src, diags] = vexl::AbsTraversalForExpr(Source);
  if (diags.HasErrors()) return std::nullopt;
  src.insert(src.end(), Traversal.begin(), Traversal.end());
  return src;
}

std::pair<dynval::Value, vexl::Diagnostics> IndexExpr::applyLink(
    const std::shared_ptr<const vexl::EvalContext>& ctx, std::pair<dynval::Value, vexl::Diagnostics> collection) const {
  auto& [coll, diags] = collection;
  auto [key, keyDiags] = Key->Value(ctx);
  auto [v, idxDiags] = vexl::Index(coll, key, BracketRange);
  attach(idxDiags, ctx);
  diags.Extend(keyDiags);
  diags.Extend(idxDiags);
  return {v, diags};
}

}  // namespace vexlsyntax
