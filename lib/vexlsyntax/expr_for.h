// For expressions.
#pragma once

#include <set>
#include <string>

#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

class ForExpr final : public Expression {
 public:
  // Its fields, as the parser reads them one after the other; the node is
  // made from them whole, as a node of a tree is given its children when
  // it is made.
  struct parts {
    std::string KeyVar, ValVar;
    ExprPtr CollExpr, KeyExpr, ValExpr, CondExpr;
    bool Group = false;
    vexl::Range SrcRange, OpenRange, CloseRange;
  };

  explicit ForExpr(parts p)
      : KeyVar(std::move(p.KeyVar)),
        ValVar(std::move(p.ValVar)),
        CollExpr(std::move(p.CollExpr)),
        KeyExpr(std::move(p.KeyExpr)),
        ValExpr(std::move(p.ValExpr)),
        CondExpr(std::move(p.CondExpr)),
        Group(p.Group),
        SrcRange(p.SrcRange),
        OpenRange(p.OpenRange),
        CloseRange(p.CloseRange) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  // The collection; then a child scope each for the key, the value and the
  // condition expression, binding the iteration variables.
  void walkChildNodes(const WalkFunc& fn) const override;

  std::string KeyVar;  // empty when only one variable is declared
  std::string ValVar;
  exprChild CollExpr;
  exprChild KeyExpr;   // present exactly for the object form
  exprChild ValExpr;
  exprChild CondExpr;  // the if clause, when there is one
  bool Group = false;  // values of equal keys are grouped (object form)
  srcRange SrcRange;
  srcRange OpenRange;
  srcRange CloseRange;
};

}  // namespace vexlsyntax
