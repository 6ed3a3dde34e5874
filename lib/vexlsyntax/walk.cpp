#include "lib/vexlsyntax/node.h"

#include <typeinfo>

#include "lib/vexlsyntax/expr_traversal.h"
#include "platform/dynval/value.h"
#include "platform/text/format.h"

namespace vexlsyntax {

vexl::Diagnostics Walk(const Node& n, Walker& w) {
  vexl::Diagnostics diags = w.Enter(n);
  n.walkChildNodes([&](const Node& c) { diags.Extend(Walk(c, w)); });
  diags.Extend(w.Exit(n));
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
