#include "lib/vexlsyntax/node.h"

#include <memory>
#include <typeinfo>
#include <vector>

#include "lib/vexlsyntax/expr_traversal.h"
#include "platform/dynval/value.h"
#include "platform/text/format.h"

namespace vexlsyntax {

// The walk keeps its own stack, so that a very deep tree (a long chain of
// binary operations) does not exhaust the thread's stack. One stack of steps
// serves the whole walk: a node to enter, or one to leave once its children
// are done; a node's children go on it in reverse, so the first is entered
// first.
vexl::Diagnostics Walk(const Node& n, Walker& w) {
  struct step {
    const Node* node;
    bool leave;
    // Scopes are made afresh by their declaring node's walk and live only
    // for the callback: the step keeps a copy until the scope is left.
    std::unique_ptr<ChildScope> scope;
  };
  vexl::Diagnostics diags;
  std::vector<step> stack;
  std::vector<step> children;  // of the node being entered, in walk order
  // Room for the walk of a typical expression at once, instead of growing
  // step by step.
  stack.reserve(32);
  children.reserve(8);
  stack.push_back({&n, false, nullptr});
  while (!stack.empty()) {
    step s = std::move(stack.back());
    stack.pop_back();
    if (s.leave) {
      diags.Extend(w.Exit(*s.node));
      continue;
    }
    diags.Extend(w.Enter(*s.node));
    s.node->walkChildNodes([&](const Node& c) {
      if (typeid(c) == typeid(ChildScope)) {
        auto copy = std::make_unique<ChildScope>(static_cast<const ChildScope&>(c));
        const Node* node = copy.get();
        children.push_back({node, false, std::move(copy)});
      } else {
        children.push_back({&c, false, nullptr});
      }
    });
    stack.push_back({s.node, true, std::move(s.scope)});
    while (!children.empty()) {
      stack.push_back(std::move(children.back()));
      children.pop_back();
    }
  }
  return diags;
}

namespace {

class VariablesWalker final : public Walker {
 public:
  explicit VariablesWalker(std::function<void(const vexl::Traversal&)> cb) : callback_(std::move(cb)) {}

  // Both kinds are final, so comparing the exact type is enough (and far
  // cheaper than a cast that searches the bases of every node).
  vexl::Diagnostics Enter(const Node& n) override {
    const std::type_info& type = typeid(n);
    if (type == typeid(ScopeTraversalExpr)) {
      const auto& ref = static_cast<const ScopeTraversalExpr&>(n);
      const std::string& name = ref.Traversal.RootName();
      for (const auto& scope : localScopes_) {
        if (scope->count(name)) return {};
      }
      callback_(ref.Traversal);
    } else if (type == typeid(ChildScope)) {
      localScopes_.push_back(&static_cast<const ChildScope&>(n).LocalNames);
    }
    return {};
  }

  vexl::Diagnostics Exit(const Node& n) override {
    if (typeid(n) == typeid(ChildScope)) localScopes_.pop_back();
    return {};
  }

 private:
  std::function<void(const vexl::Traversal&)> callback_;
  std::vector<const std::set<std::string>*> localScopes_;
};

}  // namespace

std::vector<vexl::Traversal> Variables(const Expression& e) {
  std::vector<vexl::Traversal> out;
  VariablesWalker w([&](const vexl::Traversal& t) { out.push_back(t); });
  (void)Walk(e, w);
  return out;
}

std::vector<vexl::Traversal> Expression::Variables() const { return vexlsyntax::Variables(*this); }

void Expression::attach(vexl::Diagnostics& diags, const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  auto me = self();
  for (const auto& d : diags) {
    if (d->Expression) continue;
    d->Expression = me;
    d->EvalContext = ctx;
  }
}

std::pair<dynval::Value, vexl::Diagnostics> Expression::notImplemented(
    const std::shared_ptr<const vexl::EvalContext>& ctx, const char* kind) const {
  vexl::Diagnostics diags;
  diags.Append(vexl::Diagnostic{
      .Severity = vexl::DiagError,
      .Summary = "not implemented",
      .Detail = text::Sprintf("Evaluation of %s expressions is not implemented yet.", kind),
      .Subject = Range(),
      .Expression = self(),
      .EvalContext = ctx,
  });
  return {dynval::DynamicVal(), diags};
}

}  // namespace vexlsyntax
