// Tuple and object constructors.
#pragma once

#include <string_view>
#include <vector>

#include "lib/vexl/expression.h"
#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

class TupleConsExpr final : public Expression {
 public:
  TupleConsExpr(exprList exprs, vexl::Range src) : Exprs(std::move(exprs)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange(); }
  // The opening bracket.
  vexl::Range OpenRange() const { return firstByte(SrcRange); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    for (const auto& e : Exprs) fn(*e);
  }
  unsigned Probes() const override { return vexl::ProbeList; }
  // The element expressions, in a new list.
  std::optional<std::vector<vexl::ExpressionPtr>> ExprList() const override {
    return std::vector<vexl::ExpressionPtr>(Exprs.begin(), Exprs.end());
  }

  exprList Exprs;
  srcRange SrcRange;  // brackets included
};

struct ObjectConsItem {
  ObjectConsItem(ExprPtr key, ExprPtr value) : KeyExpr(std::move(key)), ValueExpr(std::move(value)) {}
  // The pair of a list being parsed.
  explicit ObjectConsItem(std::pair<ExprPtr, ExprPtr>&& kv) : ObjectConsItem(std::move(kv.first), std::move(kv.second)) {}

  exprChild KeyExpr;  // as the parser builds it, an ObjectConsKeyExpr
  exprChild ValueExpr;
};

class ObjectConsExpr final : public Expression {
 public:
  ObjectConsExpr(nodeList<ObjectConsItem> items, vexl::Range src) : Items(std::move(items)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange(); }
  // The opening brace.
  vexl::Range OpenRange() const { return firstByte(SrcRange); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    for (const auto& item : Items) {
      fn(*item.KeyExpr);
      fn(*item.ValueExpr);
    }
  }
  unsigned Probes() const override { return vexl::ProbeMap; }
  std::optional<std::vector<vexl::KeyValuePair>> ExprMap() const override;

  nodeList<ObjectConsItem> Items;
  srcRange SrcRange;  // braces included
};

// The key of an object constructor item. A key that reads as a keyword (a
// bare name, or null, true or false) is a literal name, not a reference.
// The parser keeps a bare name (the usual key) as its text and range alone,
// and reads it as the reference to that name that it wraps otherwise.
class ObjectConsKeyExpr final : public Expression {
 public:
  ObjectConsKeyExpr(ExprPtr wrapped, bool forceNonLiteral)
      : wrapped_(std::move(wrapped)), ForceNonLiteral(forceNonLiteral) {}
  // The parser's: the bare name written over range, in the memory of nodes.
  ObjectConsKeyExpr(std::string_view name, const vexl::Range& range, nodeMaker& nodes);
  ~ObjectConsKeyExpr() override;
  ObjectConsKeyExpr(const ObjectConsKeyExpr&) = delete;
  ObjectConsKeyExpr& operator=(const ObjectConsKeyExpr&) = delete;

  vexl::Range Range() const override;
  vexl::Range StartRange() const override;
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  // Nothing when the key reads as a keyword; otherwise the wrapped expression.
  void walkChildNodes(const WalkFunc& fn) const override;
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  // None when ForceNonLiteral is set or the wrapped expression is no
  // static reference.
  std::optional<vexl::Traversal> AsTraversal() const override;
  // The wrapped expression; not offered as a probe (Probes leaves it out),
  // so the static analysis does not unwrap a key.
  vexl::ExpressionPtr UnwrapExpression() const override { return Wrapped(); }
  // The wrapped expression; for a bare name, a reference to it made anew.
  ExprPtr Wrapped() const;

 private:
  struct bareName;
  union {
    exprChild wrapped_;      // unless bare
    const bareName* bare_;  // the parser's bare name, in its memory
  };

 public:
  bool ForceNonLiteral;  // the key starts with a parenthesis

 private:
  bool isBare_ = false;
};

}  // namespace vexlsyntax
