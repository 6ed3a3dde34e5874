// Evaluating and freeing the chains of binary operators and postfix steps
// in loops, so that a chain of any length needs no stack per link.
#include <utility>
#include <vector>

#include "lib/vexlsyntax/node.h"

namespace vexlsyntax {

std::pair<dynval::Value, vexl::Diagnostics> evalChain(const chainLink& link,
                                                      const std::shared_ptr<const vexl::EvalContext>& ctx) {
  std::vector<const chainLink*> links{&link};
  while (auto inner = dynamic_cast<const chainLink*>(links.back()->chainHead().get())) links.push_back(inner);
  auto result = links.back()->chainHead()->Value(ctx);
  for (auto it = links.rbegin(); it != links.rend(); ++it) result = (*it)->applyLink(ctx, std::move(result));
  return result;
}

void releaseChain(exprChild& head) noexcept {
  if (!head.owning()) return;
  // Each node of the chain is released while this loop holds a copy of its
  // head, so the node's own destructor finds nothing further to free.
  ExprPtr next = head.shared();
  head = nullptr;
  while (next && next.use_count() == 1) {
    auto link = dynamic_cast<const chainLink*>(next.get());
    if (link == nullptr) break;
    ExprPtr inner = link->chainHead().shared();
    next = std::move(inner);
  }
}

}  // namespace vexlsyntax
