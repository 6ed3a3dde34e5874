#include "lib/vexl/eval_context.h"

#include "lib/vexl/stop.h"

namespace vexl {

std::shared_ptr<EvalContext> EvalContext::NewChild() const {
  auto self = weak_from_this().lock();
  if (!self) Stop("NewChild on an evaluation context that is not shared");
  auto child = std::make_shared<EvalContext>();
  child->parent_ = std::move(self);
  return child;
}

}  // namespace vexl
