#include "lib/vexlsyntax/expr_splat.h"

#include <mutex>

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> AnonSymbolExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  if (!ctx) return {dynval::DynamicVal(), {}};
  std::shared_lock lock(valuesLock_);
  if (values_) {
    auto it = values_->find(ctx.get());
    if (it != values_->end()) return {it->second, {}};
  }
  return {dynval::DynamicVal(), {}};
}

void AnonSymbolExpr::SetValue(const vexl::EvalContext* ctx, dynval::Value v) const {
  std::unique_lock lock(valuesLock_);
  if (!values_) values_ = std::make_unique<std::map<const vexl::EvalContext*, dynval::Value>>();
  (*values_)[ctx] = std::move(v);
}

void AnonSymbolExpr::ClearValue(const vexl::EvalContext* ctx) const {
  std::unique_lock lock(valuesLock_);
  if (values_) values_->erase(ctx);
}

std::pair<dynval::Value, vexl::Diagnostics> SplatExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  return notImplemented(ctx, "splat");
}

}  // namespace vexlsyntax
