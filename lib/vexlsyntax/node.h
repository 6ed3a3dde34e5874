// Nodes of the native syntax tree, the native expression interface and the
// walk over a tree.
#pragma once

#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/expression.h"
#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/arena.h"

namespace vexlsyntax {

// A node of the tree: its range and its children (walkChildNodes). Core
// expressions are nodes too, so that a native expression has one base.
using Node = vexl::SyntaxNode;

// Called once for each direct child of a node.
using WalkFunc = std::function<void(const Node&)>;

// A native expression: a core expression and a node. Nodes are immutable
// and shared (diagnostics refer to them): the parser makes them with its
// nodeMaker, a node built by hand is made with std::make_shared. Either
// holds its children in childPtr fields (exprChild), each given as a shared
// pointer.
class Expression : public vexl::Expression {
 public:
  vexl::Range Range() const override = 0;
  void walkChildNodes(const WalkFunc& fn) const override = 0;
  // The free variable references, in walk order.
  std::vector<vexl::Traversal> Variables() const override;
};

using ExprPtr = std::shared_ptr<const Expression>;

// Sets self and ctx on every diagnostic that names no expression yet.
void attachExpression(vexl::Diagnostics& diags, const ExprPtr& self,
                      const std::shared_ptr<const vexl::EvalContext>& ctx);

// The base of the kinds whose evaluation names the node itself in its
// diagnostics. A node built by hand holds a weak reference to itself; one
// of a tree is held by the tree's owner. The other kinds, the literals and
// templates that make up most of a tree among them, do without it.
template <class T>
class selfReferring : public std::enable_shared_from_this<T> {
 public:
  // For the node maker: the node lies in a tree's arena.
  void markInTree() noexcept { inTree_ = true; }

 protected:
  // This node as a shared pointer; null when it is not held by one.
  ExprPtr self() const {
    if (inTree_) return ExprPtr(nodeArena::of(this)->owner(), static_cast<const T*>(this));
    return this->weak_from_this().lock();
  }
  void attach(vexl::Diagnostics& diags, const std::shared_ptr<const vexl::EvalContext>& ctx) const {
    attachExpression(diags, self(), ctx);
  }

 private:
  bool inTree_ = false;
};

// A child expression of a node.
using exprChild = childPtr<const Expression>;

using exprList = nodeList<exprChild>;

// The elements of list, moved into a list of alloc's memory (the heap's by
// default), each made an E.
template <class E, class T>
nodeList<E> toNodeList(std::vector<T> list, arenaAllocator<E> alloc = {}) {
  return nodeList<E>(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()), alloc);
}

// A node whose first operand heads a chain of any length: the left operand
// of a binary operator, the collection of an index, the source of a
// relative traversal or of a splat. A long flat chain (a + b + c ...,
// x[k][k]...) makes a deep tree along these operands; evaluating and
// freeing such a tree loops over the chain instead of recursing into it.
class chainLink {
 public:
  virtual ~chainLink() = default;
  // The operand that heads the chain; never null.
  virtual const exprChild& chainHead() const = 0;
  // This node's result, given the result of evaluating chainHead() with ctx.
  virtual std::pair<dynval::Value, vexl::Diagnostics> applyLink(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                                std::pair<dynval::Value, vexl::Diagnostics> head) const = 0;
};

// The value of link's node: the innermost head that is no link evaluated
// first, then every link from the inside out.
std::pair<dynval::Value, vexl::Diagnostics> evalChain(const chainLink& link,
                                                      const std::shared_ptr<const vexl::EvalContext>& ctx);

// For the destructors of links: frees the chain below head one node at a
// time (as far as nobody else holds it), so that no destructor recurses.
// The nodes of a tree go with their tree instead, each on its own.
void releaseChain(exprChild& head) noexcept;

// The boundary of a scope whose LocalNames are bound locally (the
// iteration variables of a for-expression). Made afresh by the walk of the
// node that declares the scope.
class ChildScope final : public Node {
 public:
  ChildScope(std::set<std::string> names, ExprPtr expr) : LocalNames(std::move(names)), Expr(std::move(expr)) {}
  vexl::Range Range() const override { return Expr->Range(); }
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Expr); }

  std::set<std::string> LocalNames;
  ExprPtr Expr;
};

class Walker {
 public:
  virtual ~Walker() = default;
  // Before the node's children are walked.
  virtual vexl::Diagnostics Enter(const Node& n) = 0;
  // After them.
  virtual vexl::Diagnostics Exit(const Node& n) = 0;
};

// Depth-first: enters n, walks its children, leaves n; the diagnostics of
// every call in that order.
vexl::Diagnostics Walk(const Node& n, Walker& w);

// The free variable references of e, in walk order, leaving out names that
// a for-expression inside e binds for its own sub-expressions.
std::vector<vexl::Traversal> Variables(const Expression& e);

}  // namespace vexlsyntax
