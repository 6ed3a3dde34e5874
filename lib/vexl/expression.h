// The syntax-independent view of an expression, and the one-operation
// probes through which the static analysis reads an expression without
// evaluating it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/eval_context.h"
#include "lib/vexl/pos.h"
#include "lib/vexl/traversal.h"
#include "platform/dynval/value.h"

namespace vexl {

// A node of a syntax tree, expressions among them. The native syntax walks
// its trees through this root; as expressions have it too, a native
// expression carries one table pointer, not one per interface.
class SyntaxNode {
 public:
  virtual ~SyntaxNode() = default;
  virtual vexl::Range Range() const = 0;
  // Calls fn with each direct child, in the node's fixed child order, and
  // does nothing else. A syntax without such a walk has no children to
  // show.
  virtual void walkChildNodes(const std::function<void(const SyntaxNode&)>&) const {}
};

struct StaticCall;
struct KeyValuePair;
class Expression;
using ExpressionPtr = std::shared_ptr<const Expression>;

// The probes an expression may offer: one-operation reads through which
// the static analysis reads it without evaluating it. Probes() names those
// an expression offers; the others answer nothing.
enum ExprProbe : unsigned {
  ProbeCall = 1,       // ExprCall
  ProbeList = 2,       // ExprList
  ProbeMap = 4,        // ExprMap
  ProbeTraversal = 8,  // AsTraversal
  ProbeUnwrap = 16,    // UnwrapExpression
};

// Expressions are immutable and shared: diagnostics refer to them.
class Expression : public SyntaxNode {
 public:
  // The whole expression.
  vexl::Range Range() const override = 0;
  // Where the expression starts, for diagnostics where the whole range is
  // too large.
  virtual vexl::Range StartRange() const = 0;
  // Evaluates in ctx (which may be null). Never fails by itself: problems
  // are diagnostics, and a value that cannot be computed is unknown.
  virtual std::pair<dynval::Value, Diagnostics> Value(const std::shared_ptr<const EvalContext>& ctx) const = 0;
  // The variable references evaluation will look up.
  virtual std::vector<Traversal> Variables() const = 0;

  // ---- the probes ----
  // The ExprProbe values of the probes offered, or-ed.
  virtual unsigned Probes() const { return 0; }
  // A function call read without evaluation.
  virtual std::shared_ptr<const StaticCall> ExprCall() const;
  // The elements of a list constructor.
  virtual std::optional<std::vector<ExpressionPtr>> ExprList() const;
  // The items of a map constructor.
  virtual std::optional<std::vector<KeyValuePair>> ExprMap() const;
  // An absolute traversal the expression stands for.
  virtual std::optional<Traversal> AsTraversal() const;
  // The expression this one wraps.
  virtual ExpressionPtr UnwrapExpression() const;
};

// A function call read without evaluation.
struct StaticCall {
  std::string Name;
  vexl::Range NameRange;
  std::vector<ExpressionPtr> Arguments;
  vexl::Range ArgsRange;  // from the opening to the closing parenthesis
};

// One item of a map constructor read without evaluation.
struct KeyValuePair {
  ExpressionPtr Key;
  ExpressionPtr Value;
};

}  // namespace vexl
