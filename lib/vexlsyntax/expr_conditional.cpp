#include "lib/vexlsyntax/expr_conditional.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> ConditionalExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "conditional");
}

}  // namespace vexlsyntax
