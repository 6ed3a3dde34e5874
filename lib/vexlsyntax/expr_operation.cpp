#include "lib/vexlsyntax/expr_operation.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> BinaryOpExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "binary operator");
}

std::pair<dynval::Value, vexl::Diagnostics> UnaryOpExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "unary operator");
}

}  // namespace vexlsyntax
