// Function call expressions.
#pragma once

#include <string>
#include <vector>

#include "lib/vexl/expression.h"
#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

// The extra of the diagnostics about a call of a function that was found.
// One is shared by every diagnostic of one evaluation; the error is set
// when the call itself fails.
class functionCallDiagExtra final : public vexl::DiagnosticExtra {
 public:
  explicit functionCallDiagExtra(std::string name) : calledFunctionName_(std::move(name)) {}
  const std::string& CalledFunctionName() const { return calledFunctionName_; }
  const errors::Error& FunctionCallError() const { return functionCallError_; }
  void setError(errors::Error err) { functionCallError_ = std::move(err); }

 private:
  std::string calledFunctionName_;
  errors::Error functionCallError_;
};

// The extra of the diagnostics about a call of an unknown function.
class functionCallUnknown final : public vexl::DiagnosticExtra {
 public:
  functionCallUnknown(std::string name, std::string ns) : name_(std::move(name)), namespace_(std::move(ns)) {}
  // The name without its namespace.
  const std::string& CalledFunctionName() const { return name_; }
  // The namespace with its final "::"; empty for a name without one.
  const std::string& CalledFunctionNamespace() const { return namespace_; }

 private:
  std::string name_;
  std::string namespace_;
};

class FunctionCallExpr final : public Expression, public selfReferring<FunctionCallExpr> {
 public:
  FunctionCallExpr(std::string name, exprList args, bool expandFinal, vexl::Range nameRange,
                   vexl::Range openParen, vexl::Range closeParen)
      : Name(std::move(name)),
        Args(std::move(args)),
        ExpandFinal(expandFinal),
        NameRange(std::move(nameRange)),
        OpenParenRange(std::move(openParen)),
        CloseParenRange(std::move(closeParen)) {}

  // From the name to the closing parenthesis.
  vexl::Range Range() const override { return vexl::RangeBetween(NameRange, CloseParenRange); }
  // From the name to the opening parenthesis.
  vexl::Range StartRange() const override { return vexl::RangeBetween(NameRange, OpenParenRange); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    for (const auto& a : Args) fn(*a);
  }
  unsigned Probes() const override { return vexl::ProbeCall; }
  // The call read without evaluation, made afresh on each call.
  std::shared_ptr<const vexl::StaticCall> ExprCall() const override;

  std::string Name;  // one identifier, or several joined by "::"
  exprList Args;
  bool ExpandFinal;  // the last argument is expanded into several
  srcRange NameRange;
  srcRange OpenParenRange;
  srcRange CloseParenRange;

 private:
  // The "Call to unknown function" result for a chain that has tables.
  std::pair<dynval::Value, vexl::Diagnostics> unknownFunction(const std::shared_ptr<const vexl::EvalContext>& ctx) const;
};

}  // namespace vexlsyntax
