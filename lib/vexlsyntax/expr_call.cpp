#include "lib/vexlsyntax/expr_call.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> FunctionCallExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "function call");
}

std::shared_ptr<const vexl::StaticCall> FunctionCallExpr::ExprCall() const {
  auto call = std::make_shared<vexl::StaticCall>();
  call->Name = Name;
  call->NameRange = NameRange;
  call->Arguments.assign(Args.begin(), Args.end());
  call->ArgsRange = vexl::RangeBetween(OpenParenRange, CloseParenRange);
  return call;
}

}  // namespace vexlsyntax
