// The native syntax entry points that read the text of a JSON string.
#include "lib/vexljson/native.h"

#include "lib/vexlsyntax/parse.h"

namespace vexljson {

// The start position is where src begins in the JSON file, so ranges in the result refer to that
// file.
nativeExpr parseTemplate(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  vexlsyntax::ParseExpressionResult r = vexlsyntax::ParseTemplate(src, filename, start);
  return {std::move(r.Expr), std::move(r.Diags)};
}

// Diagnostics are handed on unchanged; callers check them before using Expr.
nativeExpr parseExpression(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  vexlsyntax::ParseExpressionResult r = vexlsyntax::ParseExpression(src, filename, start);
  return {std::move(r.Expr), std::move(r.Diags)};
}

// Has its own result type because a traversal is a list of steps, not an expression.
nativeTraversal parseTraversalAbs(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  vexlsyntax::ParseTraversalResult r = vexlsyntax::ParseTraversalAbs(src, filename, start);
  return {std::move(r.Traversal), std::move(r.Diags)};
}

}  // namespace vexljson
