/*
 * Evaluates variable references: an absolute traversal looks up its root name in the context
 * chain, then runs the remaining steps in order, each on the value the previous one gave. Reports
 * gather along the way, and the first error ends the run with the wholly unknown value. Using an
 * operation on the wrong kind of traversal stops the program, so a caller unsure of the kind must
 * ask IsRelative first.
 */
#include "lib/vexl/traversal.h"

#include "lib/vexl/eval_context.h"
#include "lib/vexl/index.h"
#include "lib/vexl/name_hint.h"
#include "lib/vexl/stop.h"
#include "platform/text/format.h"

namespace vexl {

std::pair<dynval::Value, Diagnostics> TraverseRoot::TraversalStep(const dynval::Value&) const {
  Stop("Cannot traverse an absolute traversal");
}

std::pair<dynval::Value, Diagnostics> TraverseAttr::TraversalStep(const dynval::Value& v) const {
  return GetAttr(v, Name, SrcRange);
}

std::pair<dynval::Value, Diagnostics> TraverseIndex::TraversalStep(const dynval::Value& v) const {
  return Index(v, Key, SrcRange);
}

std::pair<dynval::Value, Diagnostics> TraverseSplat::TraversalStep(const dynval::Value&) const {
  Stop("TraverseSplat not yet implemented");
}

// The empty test comes first because front must not be called on an empty vector. Only the first
// step decides the kind.
bool Traversal::IsRelative() const { return empty() || !dynamic_cast<const TraverseRoot*>(front().get()); }

TraversalSplit Traversal::SimpleSplit() const {
  if (IsRelative()) Stop("can't use SimpleSplit on a relative traversal");
  return TraversalSplit{Traversal(begin(), begin() + 1), Traversal(begin() + 1, end())};
}

const std::string& Traversal::RootName() const {
  if (IsRelative()) Stop("can't use RootName on a relative traversal");
  // The cast holds because IsRelative has just shown the first step to be a root step. The
  // reference points into that step and lives as long as it.
  return static_cast<const TraverseRoot&>(*front()).Name;
}

Range Traversal::SourceRange() const {
  if (empty()) return Range{};
  Range first = front()->SourceRange();
  Range last = back()->SourceRange();
  // The file name comes from the first step, so the steps are taken to lie in one source.
  return Range{first.Filename, first.Start, last.End};
}

std::pair<const dynval::Value*, Diagnostics> FindVariable(const std::string& name, const Range& src,
                                                          const std::shared_ptr<const EvalContext>& ctx) {
  bool allowed = false;
  for (const EvalContext* c = ctx.get(); c; c = c->Parent().get()) {
    // A context without a map is skipped, but an empty map still counts as allowing variables,
    // which decides between the two reports.
    if (!c->Variables) continue;
    allowed = true;
    auto it = c->Variables->find(name);
    if (it != c->Variables->end()) return {&it->second, {}};
  }
  Diagnostic d{.Severity = DiagError, .Subject = src};
  if (!allowed) {
    d.Summary = "Variables not allowed";
    d.Detail = "Variables may not be used here.";
  } else {
    std::vector<std::string> names;
    for (const EvalContext* c = ctx.get(); c; c = c->Parent().get()) {
      if (!c->Variables) continue;
      // Names go in innermost scope first. The order matters, because NameSuggestion gives the
      // first close candidate.
      for (const auto& [n, _] : *c->Variables) names.push_back(n);
    }
    std::string hint = NameSuggestion(name, names);
    d.Summary = "Unknown variable";
    d.Detail = text::Sprintf("There is no variable named %q.%s", name,
                             hint.empty() ? std::string() : text::Sprintf(" Did you mean %q?", hint));
  }
  Diagnostics diags;
  diags.Append(std::move(d));
  return {nullptr, diags};
}

bool TakeStep(dynval::Value& cur, Diagnostics& diags, std::pair<dynval::Value, Diagnostics> step) {
  // Reports are added before the error check so that warnings from a successful step are kept.
  // After an error cur stays as it was.
  diags.Extend(step.second);
  if (step.second.HasErrors()) return false;
  cur = std::move(step.first);
  return true;
}

std::pair<dynval::Value, Diagnostics> Traversal::TraverseAbs(const std::shared_ptr<const EvalContext>& ctx) const {
  if (IsRelative()) Stop("can't use TraverseAbs on a relative traversal");
  TraversalSplit split = SimpleSplit();
  const auto& root = static_cast<const TraverseRoot&>(*front());
  auto [found, diags] = FindVariable(root.Name, root.SrcRange, ctx);
  if (!found) return {dynval::DynamicVal(), diags};
  // diags is empty when the variable is found, so only the reports of the remaining steps need
  // returning. With a lone root, Rel is empty and the variable's value comes back as it is.
  return split.Rel.TraverseRel(*found);
}

std::pair<dynval::Value, Diagnostics> Traversal::TraverseRel(const dynval::Value& v) const {
  if (!IsRelative()) Stop("can't use TraverseRel on an absolute traversal");
  dynval::Value cur = v;
  Diagnostics diags;
  for (const auto& step : *this) {
    if (!TakeStep(cur, diags, step->TraversalStep(cur))) return {dynval::DynamicVal(), diags};
  }
  return {cur, diags};
}

std::pair<dynval::Value, Diagnostics> TraversalSplit::Traverse(const std::shared_ptr<const EvalContext>& ctx) const {
  auto [root, diags] = Abs.TraverseAbs(ctx);
  // Returning here keeps the remaining steps from being applied to the unknown value.
  if (diags.HasErrors()) return {dynval::DynamicVal(), diags};
  auto [v, relDiags] = Rel.TraverseRel(root);
  diags.Extend(relDiags);
  return {v, diags};
}

Traversal TraversalSplit::Join() const { return TraversalJoin(Abs, Rel); }

Traversal TraversalJoin(const Traversal& abs, const Traversal& rel) {
  if (abs.IsRelative()) Stop("first argument to TraversalJoin must be absolute");
  if (!rel.IsRelative()) Stop("second argument to TraversalJoin must be relative");
  Traversal out(abs);
  out.insert(out.end(), rel.begin(), rel.end());
  return out;
}

}  // namespace vexl
