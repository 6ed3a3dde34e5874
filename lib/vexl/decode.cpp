/*
 * Builds the one error that both failure paths of DecodeExpression share, pointing at the
 * expression's start with its whole range as context.
 */
#include "lib/vexl/decode.h"

namespace vexl::detail {

void AppendUnsuitable(Diagnostics& diags, const Expression& expr, const errors::Error& err) {
  diags.Append(Diagnostic{.Severity = DiagError,
                          .Summary = "Unsuitable value type",
                          .Detail = text::Sprintf("Unsuitable value: %s", err.Text()),
                          .Subject = expr.StartRange(),
                          .Context = expr.Range()});
}

}  // namespace vexl::detail
