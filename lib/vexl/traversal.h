// Traversals: the language's variable references (a root name followed by
// attribute, index and splat steps) and the steps applied to a value.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/dynval/value.h"

namespace vexl {

class EvalContext;
class Traversal;

// One step of a traversal. The set of step kinds is closed: only the four
// kinds below can be made.
class Traverser {
 public:
  virtual ~Traverser() = default;
  // The step's own source range.
  virtual Range SourceRange() const = 0;
  // The step applied to a value.
  virtual std::pair<dynval::Value, Diagnostics> TraversalStep(const dynval::Value& v) const = 0;

 private:
  friend class TraverseRoot;
  friend class TraverseAttr;
  friend class TraverseIndex;
  friend class TraverseSplat;
  Traverser() = default;
  virtual void isTraverserSigil() const = 0;
};

// The variable name a reference starts with. Never applied to a value.
class TraverseRoot final : public Traverser {
 public:
  TraverseRoot(std::string name, Range src) : Name(std::move(name)), SrcRange(std::move(src)) {}
  Range SourceRange() const override { return SrcRange; }
  // Stops the program: a root step is never applied to a value.
  std::pair<dynval::Value, Diagnostics> TraversalStep(const dynval::Value& v) const override;

  std::string Name;
  Range SrcRange;

 private:
  void isTraverserSigil() const override {}
};

// Attribute access by name.
class TraverseAttr final : public Traverser {
 public:
  TraverseAttr(std::string name, Range src) : Name(std::move(name)), SrcRange(std::move(src)) {}
  Range SourceRange() const override { return SrcRange; }
  std::pair<dynval::Value, Diagnostics> TraversalStep(const dynval::Value& v) const override;

  std::string Name;
  Range SrcRange;

 private:
  void isTraverserSigil() const override {}
};

// Indexing by a constant key.
class TraverseIndex final : public Traverser {
 public:
  TraverseIndex(dynval::Value key, Range src) : Key(std::move(key)), SrcRange(std::move(src)) {}
  Range SourceRange() const override { return SrcRange; }
  std::pair<dynval::Value, Diagnostics> TraversalStep(const dynval::Value& v) const override;

  dynval::Value Key;
  Range SrcRange;

 private:
  void isTraverserSigil() const override {}
};

// A splat marker in a static reference; such references are only read,
// never evaluated.
class TraverseSplat final : public Traverser {
 public:
  TraverseSplat(std::shared_ptr<const Traversal> each, Range src) : Each(std::move(each)), SrcRange(std::move(src)) {}
  Range SourceRange() const override { return SrcRange; }
  // Stops the program: splat steps are not evaluated.
  std::pair<dynval::Value, Diagnostics> TraversalStep(const dynval::Value& v) const override;

  std::shared_ptr<const Traversal> Each;  // the steps after the marker
  Range SrcRange;

 private:
  void isTraverserSigil() const override {}
};

using TraverserPtr = std::shared_ptr<const Traverser>;

struct TraversalSplit;

// An ordered list of steps. Absolute when the first step is a root step
// (a variable reference), relative otherwise (the empty traversal too).
// Copies share the step objects, which never change.
class Traversal : public std::vector<TraverserPtr> {
 public:
  using std::vector<TraverserPtr>::vector;

  // The value the reference names in ctx (which may be null). Absolute
  // traversals only.
  std::pair<dynval::Value, Diagnostics> TraverseAbs(const std::shared_ptr<const EvalContext>& ctx) const;
  // The steps applied to v in order, stopping at the first step with an
  // error. Relative traversals only.
  std::pair<dynval::Value, Diagnostics> TraverseRel(const dynval::Value& v) const;
  bool IsRelative() const;
  // The root step alone, and the remaining steps. Absolute traversals only.
  TraversalSplit SimpleSplit() const;
  // The root step's name. Absolute traversals only.
  const std::string& RootName() const;
  // From the start of the first step to the end of the last; the zero range
  // for the empty traversal.
  Range SourceRange() const;
};

// An absolute traversal cut after its root.
struct TraversalSplit {
  Traversal Abs;
  Traversal Rel;

  std::pair<dynval::Value, Diagnostics> TraverseAbs(const std::shared_ptr<const EvalContext>& ctx) const {
    return Abs.TraverseAbs(ctx);
  }
  std::pair<dynval::Value, Diagnostics> TraverseRel(const dynval::Value& v) const { return Rel.TraverseRel(v); }
  // The root's value, then the remaining steps on it; the wholly unknown
  // value when the root could not be found.
  std::pair<dynval::Value, Diagnostics> Traverse(const std::shared_ptr<const EvalContext>& ctx) const;
  Traversal Join() const;
  const std::string& RootName() const { return Abs.RootName(); }
};

// The steps of abs followed by those of rel; abs must be absolute and rel
// relative.
Traversal TraversalJoin(const Traversal& abs, const Traversal& rel);

// The value of the variable name in ctx (which may be null), the innermost
// context that has it first; null, with the report at src ("Unknown
// variable" or "Variables not allowed"), when there is none. The value
// lives as long as ctx.
std::pair<const dynval::Value*, Diagnostics> FindVariable(const std::string& name, const Range& src,
                                                          const std::shared_ptr<const EvalContext>& ctx);

// One step of a traversal taken from cur: cur becomes the step's value and
// diags gains its reports; false when the step failed, where a traversal
// stops with the wholly unknown value.
bool TakeStep(dynval::Value& cur, Diagnostics& diags, std::pair<dynval::Value, Diagnostics> step);

}  // namespace vexl
