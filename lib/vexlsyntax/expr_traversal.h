// Literals, variable references, relative traversals, index expressions and
// parentheses.
#pragma once

#include "lib/vexl/expression.h"
#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/node.h"
#include "platform/dynval/value.h"

namespace vexlsyntax {

// A constant.
class LiteralValueExpr final : public Expression {
 public:
  LiteralValueExpr(dynval::Value val, vexl::Range src) : Val(std::move(val)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc&) const override {}
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  // The keywords null, true and false as root names; none otherwise.
  std::optional<vexl::Traversal> AsTraversal() const override;

  dynval::Value Val;
  vexl::Range SrcRange;
};

// A variable reference: a root step, then attribute and index steps.
class ScopeTraversalExpr final : public Expression, public selfReferring<ScopeTraversalExpr> {
 public:
  ScopeTraversalExpr(vexl::Traversal t, vexl::Range src) : Traversal(std::move(t)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc&) const override {}
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  std::optional<vexl::Traversal> AsTraversal() const override { return Traversal; }

  vexl::Traversal Traversal;
  vexl::Range SrcRange;
};

// Attribute and index steps applied to the result of another expression.
class RelativeTraversalExpr final : public Expression,
                                    public chainLink,
                                    public selfReferring<RelativeTraversalExpr> {
 public:
  RelativeTraversalExpr(ExprPtr source, vexl::Traversal t, vexl::Range src)
      : Source(std::move(source)), Traversal(std::move(t)), SrcRange(std::move(src)) {}
  ~RelativeTraversalExpr() override { releaseChain(Source); }

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return evalChain(*this, ctx);
  }
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Source); }
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  // The source's traversal followed by these steps; none when the source
  // does not read as a traversal.
  std::optional<vexl::Traversal> AsTraversal() const override;

  ExprPtr Source;
  vexl::Traversal Traversal;
  vexl::Range SrcRange;

  const ExprPtr& chainHead() const override { return Source; }
  std::pair<dynval::Value, vexl::Diagnostics> applyLink(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                        std::pair<dynval::Value, vexl::Diagnostics> source) const override;
};

// A collection indexed by a key expression.
class IndexExpr final : public Expression, public chainLink, public selfReferring<IndexExpr> {
 public:
  IndexExpr(ExprPtr collection, ExprPtr key, vexl::Range src, vexl::Range open, vexl::Range bracket)
      : Collection(std::move(collection)),
        Key(std::move(key)),
        SrcRange(std::move(src)),
        OpenRange(std::move(open)),
        BracketRange(std::move(bracket)) {}
  ~IndexExpr() override { releaseChain(Collection); }

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return evalChain(*this, ctx);
  }
  void walkChildNodes(const WalkFunc& fn) const override {
    fn(*Collection);
    fn(*Key);
  }

  ExprPtr Collection;
  ExprPtr Key;
  vexl::Range SrcRange;      // from the collection to the closing bracket
  vexl::Range OpenRange;     // the opening bracket
  vexl::Range BracketRange;  // from the opening to the closing bracket

  const ExprPtr& chainHead() const override { return Collection; }
  std::pair<dynval::Value, vexl::Diagnostics> applyLink(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                        std::pair<dynval::Value, vexl::Diagnostics> coll) const override;
};

// An expression in parentheses; only the range of the parentheses is its
// own. It is not read as a static traversal.
class ParenthesesExpr final : public Expression {
 public:
  ParenthesesExpr(ExprPtr expr, vexl::Range src) : Expression(std::move(expr)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return Expression->StartRange(); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return Expression->Value(ctx);
  }
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Expression); }

  ExprPtr Expression;
  vexl::Range SrcRange;  // parentheses included
};

}  // namespace vexlsyntax
