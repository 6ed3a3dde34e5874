// Splat expressions, the anonymous symbol standing for the current element,
// and the placeholder of a broken expression.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>

#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

// The current element of a splat within its per-element expression. The
// element bound for each evaluation context is the only mutable state of a
// tree; its lock lets several tasks evaluate one tree at once, each with
// its own context.
class AnonSymbolExpr final : public Expression {
 public:
  explicit AnonSymbolExpr(vexl::Range src) : SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  // The element bound for ctx; the wholly unknown value without a context
  // or binding. Never reports anything.
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc&) const override {}

  // Binds v for ctx, replacing an earlier binding (for the splat). A null
  // ctx is a programming error and stops the program.
  void SetValue(const vexl::EvalContext* ctx, dynval::Value v) const;
  // Removes the binding for ctx.
  void ClearValue(const vexl::EvalContext* ctx) const;

  srcRange SrcRange;

 private:
  mutable std::shared_mutex valuesLock_;
  mutable std::unique_ptr<std::map<const vexl::EvalContext*, dynval::Value>> values_;
};

class SplatExpr final : public Expression, public chainLink {
 public:
  SplatExpr(ExprPtr source, ExprPtr each, std::shared_ptr<const AnonSymbolExpr> item, vexl::Range src, vexl::Range marker)
      : Source(std::move(source)),
        Each(std::move(each)),
        Item(std::move(item)),
        SrcRange(std::move(src)),
        MarkerRange(std::move(marker)) {}
  ~SplatExpr() override { releaseChain(Source); }

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return MarkerRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return evalChain(*this, ctx);
  }
  void walkChildNodes(const WalkFunc& fn) const override {
    fn(*Source);
    fn(*Each);
  }

  exprChild Source;
  exprChild Each;  // reaches the element through Item; Item itself when no steps follow the marker
  childPtr<const AnonSymbolExpr> Item;
  srcRange SrcRange;
  srcRange MarkerRange;

  const exprChild& chainHead() const override { return Source; }
  std::pair<dynval::Value, vexl::Diagnostics> applyLink(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                        std::pair<dynval::Value, vexl::Diagnostics> source) const override;

 private:
  // The type the splat would give over a source of type source, found by
  // evaluating Each for unknown elements in a child of ctx, and the
  // diagnostics of those evaluations.
  std::pair<dynval::Type, vexl::Diagnostics> resultType(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                        const dynval::Type& source) const;
};

// A broken expression: stands for Placeholder and reports the parse
// diagnostics that made it invalid.
class ExprSyntaxError final : public Expression {
 public:
  ExprSyntaxError(dynval::Value placeholder, vexl::Diagnostics parseDiags, vexl::Range src)
      : Placeholder(std::move(placeholder)), ParseDiags(std::move(parseDiags)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>&) const override {
    return {Placeholder, ParseDiags};
  }
  void walkChildNodes(const WalkFunc&) const override {}

  dynval::Value Placeholder;
  vexl::Diagnostics ParseDiags;
  srcRange SrcRange;
};

}  // namespace vexlsyntax
