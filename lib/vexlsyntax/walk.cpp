#include "lib/vexlsyntax/node.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "lib/vexlsyntax/expr_traversal.h"
#include "platform/dynval/value.h"

namespace vexlsyntax {

namespace {

// The walk keeps its own stack, so that a very deep tree (a long chain of
// binary operations) does not exhaust the thread's stack. One stack of steps
// serves the whole walk: a node to enter, or one to leave once its children
// are done; a node's children go on it in reverse, so the first is entered
// first. enter and leave are called with each node and whether it is a
// scope boundary.
template <class Enter, class Leave>
void walkNodes(const Node& root, Enter enter, Leave leave) {
  struct step {
    const Node* node;
    bool leave;
    // Scopes are made afresh by their declaring node's walk and live only
    // for the callback: the step keeps a copy until the scope is left.
    std::unique_ptr<ChildScope> scope;
  };
  std::vector<step> stack;
  // Room for the walk of a typical expression at once, instead of growing
  // step by step.
  stack.reserve(32);
  stack.push_back({&root, false, nullptr});
  while (!stack.empty()) {
    step s = std::move(stack.back());
    stack.pop_back();
    if (s.leave) {
      leave(*s.node, s.scope != nullptr);
      continue;
    }
    enter(*s.node, s.scope != nullptr);
    const Node* node = s.node;
    size_t first = stack.size() + 1;
    stack.push_back({node, true, std::move(s.scope)});
    node->walkChildNodes([&](const Node& c) {
      if (typeid(c) == typeid(ChildScope)) {
        auto copy = std::make_unique<ChildScope>(static_cast<const ChildScope&>(c));
        const Node* scope = copy.get();
        stack.push_back({scope, false, std::move(copy)});
      } else {
        stack.push_back({&c, false, nullptr});
      }
    });
    std::reverse(stack.begin() + static_cast<ptrdiff_t>(first), stack.end());
  }
}

}  // namespace

vexl::Diagnostics Walk(const Node& n, Walker& w) {
  vexl::Diagnostics diags;
  walkNodes(
      n, [&](const Node& c, bool) { diags.Extend(w.Enter(c)); }, [&](const Node& c, bool) { diags.Extend(w.Exit(c)); });
  return diags;
}

std::vector<vexl::Traversal> Variables(const Expression& e) {
  // Every scope traversal whose root no enclosing scope binds. A scope
  // traversal is final, so comparing the exact type is enough (and far
  // cheaper than a cast that searches the bases of every node).
  std::vector<vexl::Traversal> out;
  std::vector<const std::set<std::string>*> localScopes;
  walkNodes(
      e,
      [&](const Node& n, bool scope) {
        if (scope) {
          localScopes.push_back(&static_cast<const ChildScope&>(n).LocalNames);
          return;
        }
        if (typeid(n) != typeid(ScopeTraversalExpr)) return;
        const auto& ref = static_cast<const ScopeTraversalExpr&>(n);
        if (!localScopes.empty()) {
          const std::string name(ref.RootName());
          for (const auto* names : localScopes) {
            if (names->count(name)) return;
          }
        }
        out.push_back(ref.Traversal());
      },
      [&](const Node&, bool scope) {
        if (scope) localScopes.pop_back();
      });
  return out;
}

std::vector<vexl::Traversal> Expression::Variables() const { return vexlsyntax::Variables(*this); }

void attachExpression(vexl::Diagnostics& diags, const ExprPtr& self,
                      const std::shared_ptr<const vexl::EvalContext>& ctx) {
  for (const auto& d : diags) {
    if (d->Expression) continue;
    d->Expression = self;
    d->EvalContext = ctx;
  }
}

}  // namespace vexlsyntax
