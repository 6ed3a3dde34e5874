#include "lib/vexlsyntax/expr_template.h"

#include "lib/vexlsyntax/expr_traversal.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> TemplateExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "template");
}

bool TemplateExpr::IsStringLiteral() const {
  return Parts.size() == 1 && dynamic_cast<const LiteralValueExpr*>(Parts.front().get()) != nullptr;
}

std::pair<dynval::Value, vexl::Diagnostics> TemplateJoinExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "template join");
}

std::pair<dynval::Value, vexl::Diagnostics> TemplateWrapExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "template wrap");
}

}  // namespace vexlsyntax
