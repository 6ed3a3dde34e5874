// Decoding an expression's value into a native variable.
#pragma once

#include <memory>
#include <string>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/eval_context.h"
#include "lib/vexl/expression.h"
#include "lib/vexl/stop.h"
#include "platform/dynval/convert.h"
#include "platform/dynval/native.h"
#include "platform/text/format.h"

namespace vexl {

namespace detail {
// Appends "Unsuitable value type" for err at the start of expr.
void AppendUnsuitable(Diagnostics& diags, const Expression& expr, const errors::Error& err);
}  // namespace detail

// Evaluates expr in ctx (which may be null) and stores its value into
// *target, converted to the dynamic type that T stands for (a string, a
// bool or a list of strings). Returns the evaluation's diagnostics and, when
// the value does not fit, an error; *target changes only when the whole
// value was stored. A T without a dynamic type is a programming error.
template <class T>
Diagnostics DecodeExpression(const Expression& expr, const std::shared_ptr<const EvalContext>& ctx, T* target) {
  auto [val, diags] = expr.Value(ctx);
  auto type = dynval::ImpliedType<T>();
  if (!type.ok()) Stop(text::Sprintf("unsuitable DecodeExpression target: %s", type.error().Text()).c_str());
  auto converted = dynval::Convert(val, *type);
  if (!converted.ok()) {
    detail::AppendUnsuitable(diags, expr, converted.error());
    return diags;
  }
  if (auto err = dynval::FromValue(*converted, target); !err.ok()) detail::AppendUnsuitable(diags, expr, err);
  return diags;
}

}  // namespace vexl
