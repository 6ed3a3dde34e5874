// Tuple and object constructors.
#pragma once

#include <vector>

#include "lib/vexl/expression.h"
#include "lib/vexlsyntax/node.h"

namespace vexlsyntax {

class TupleConsExpr final : public Expression {
 public:
  TupleConsExpr(exprList exprs, vexl::Range src, vexl::Range open)
      : Exprs(std::move(exprs)), SrcRange(std::move(src)), OpenRange(std::move(open)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange; }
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
  vexl::Range SrcRange;   // brackets included
  vexl::Range OpenRange;  // the opening bracket
};

struct ObjectConsItem {
  ExprPtr KeyExpr;  // as the parser builds it, an ObjectConsKeyExpr
  ExprPtr ValueExpr;
};

class ObjectConsExpr final : public Expression {
 public:
  ObjectConsExpr(nodeList<ObjectConsItem> items, vexl::Range src, vexl::Range open)
      : Items(std::move(items)), SrcRange(std::move(src)), OpenRange(std::move(open)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange; }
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
  vexl::Range SrcRange;   // braces included
  vexl::Range OpenRange;  // the opening brace
};

// The key of an object constructor item. A key that reads as a keyword (a
// bare name, or null, true or false) is a literal name, not a reference.
class ObjectConsKeyExpr final : public Expression {
 public:
  ObjectConsKeyExpr(ExprPtr wrapped, bool forceNonLiteral)
      : Wrapped(std::move(wrapped)), ForceNonLiteral(forceNonLiteral) {}

  vexl::Range Range() const override { return Wrapped->Range(); }
  vexl::Range StartRange() const override { return Wrapped->StartRange(); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  // Nothing when the key reads as a keyword; otherwise the wrapped expression.
  void walkChildNodes(const WalkFunc& fn) const override;
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  // None when ForceNonLiteral is set or the wrapped expression is no
  // static reference.
  std::optional<vexl::Traversal> AsTraversal() const override;
  // The wrapped expression; not offered as a probe (Probes leaves it out),
  // so the static analysis does not unwrap a key.
  vexl::ExpressionPtr UnwrapExpression() const override { return Wrapped; }

  ExprPtr Wrapped;
  bool ForceNonLiteral;  // the key starts with a parenthesis
};

}  // namespace vexlsyntax
