// Capsule types that let a function receive an argument as an unevaluated
// expression, alone or with the evaluation context of the call.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/eval_context.h"
#include "lib/vexl/expression.h"
#include "platform/dynval/value.h"

namespace customdecode {

// Decodes an argument expression into a value without the usual
// evaluation and conversion.
using CustomExpressionDecoderFunc = std::function<std::pair<dynval::Value, vexl::Diagnostics>(
    const vexl::ExpressionPtr& expr, const std::shared_ptr<const vexl::EvalContext>& ctx)>;

// The decoder a capsule type offers; none for every other type.
const CustomExpressionDecoderFunc* CustomExpressionDecoderForType(const dynval::Type& t);

// An expression together with the context it is to be evaluated in.
struct ExpressionClosure {
  vexl::ExpressionPtr Expression;
  std::shared_ptr<const vexl::EvalContext> EvalContext;

  // Evaluates Expression in EvalContext.
  std::pair<dynval::Value, vexl::Diagnostics> Value() const { return Expression->Value(EvalContext); }
};

// Values wrap one expression, unevaluated.
const dynval::Type& ExpressionType();
// Values wrap one ExpressionClosure.
const dynval::Type& ExpressionClosureType();

dynval::Value ExpressionVal(vexl::ExpressionPtr expr);
dynval::Value ExpressionClosureVal(ExpressionClosure closure);

// The expression wrapped by a value of ExpressionType; null for any other.
vexl::ExpressionPtr ExpressionFromVal(const dynval::Value& v);
// The closure wrapped by a value of ExpressionClosureType; null for any other.
const ExpressionClosure* ExpressionClosureFromVal(const dynval::Value& v);

}  // namespace customdecode
