// Evaluation contexts: the variables and functions an evaluation may use,
// in a chain of nested scopes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/dynval/function.h"
#include "platform/dynval/value.h"

namespace vexl {

// One scope. A lookup goes from a context through its parents and takes the
// innermost scope whose map holds the name; an absent map is skipped, and
// differs from an empty one (a chain without any variable map allows no
// variables). A context is filled in by its owner and only read while an
// evaluation uses it; contexts are shared (diagnostics hold them), so make
// them with std::make_shared.
class EvalContext : public std::enable_shared_from_this<EvalContext> {
 public:
  std::optional<std::map<std::string, dynval::Value>> Variables;
  std::optional<std::map<std::string, dynval::Function>> Functions;

  // A new scope inside this one, with both maps absent.
  std::shared_ptr<EvalContext> NewChild() const;
  // The enclosing scope; null for a root.
  const std::shared_ptr<const EvalContext>& Parent() const { return parent_; }

 private:
  std::shared_ptr<const EvalContext> parent_;
};

}  // namespace vexl
