#include "lib/vexlsyntax/node.h"

#include <memory>
#include <typeinfo>
#include <vector>

#include "lib/vexlsyntax/expr_traversal.h"
#include "platform/dynval/value.h"
#include "platform/text/format.h"

namespace vexlsyntax {

// The walk keeps its own stack, so that a very deep tree (a long chain of
// binary operations) does not exhaust the thread's stack.
vexl::Diagnostics Walk(const Node& n, Walker& w) {
  struct Frame {
    const Node* node;
    std::vector<const Node*> children{};
    size_t next = 0;
    // Scopes are made afresh by their declaring node's walk and live only
    // for the callback: the frame keeps copies.
    std::vector<std::unique_ptr<ChildScope>> scopes{};
  };
  vexl::Diagnostics diags;
  std::vector<Frame> stack;
  auto enter = [&](const Node& node) {
    diags.Extend(w.Enter(node));
    Frame f{&node};
    node.walkChildNodes([&](const Node& c) {
      if (auto scope = dynamic_cast<const ChildScope*>(&c)) {
        f.scopes.push_back(std::make_unique<ChildScope>(*scope));
        f.children.push_back(f.scopes.back().get());
      } else {
        f.children.push_back(&c);
      }
    });
    stack.push_back(std::move(f));
  };
  enter(n);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      enter(*top.children[top.next++]);
      continue;
    }
    diags.Extend(w.Exit(*top.node));
    stack.pop_back();
  }
  return diags;
}

namespace {

class VariablesWalker final : public Walker {
 public:
  explicit VariablesWalker(std::function<void(const vexl::Traversal&)> cb) : callback_(std::move(cb)) {}

  vexl::Diagnostics Enter(const Node& n) override {
    if (auto ref = dynamic_cast<const ScopeTraversalExpr*>(&n)) {
      const std::string& name = ref->Traversal.RootName();
      for (const auto& scope : localScopes_) {
        if (scope->count(name)) return {};
      }
      callback_(ref->Traversal);
    } else if (auto scope = dynamic_cast<const ChildScope*>(&n)) {
      localScopes_.push_back(&scope->LocalNames);
    }
    return {};
  }

  vexl::Diagnostics Exit(const Node& n) override {
    if (dynamic_cast<const ChildScope*>(&n)) localScopes_.pop_back();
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
