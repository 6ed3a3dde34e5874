// The native syntax readers through which JSON strings take part in the
// language: a string is a template when it is evaluated in a context, and
// static analysis may read it as a variable reference or as an expression.
//
// Each reader takes the decoded text of the string and the position of its
// first character. This is the one place that knows which native parser
// entry serves each of them.
#pragma once

#include <string_view>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/expression.h"
#include "lib/vexl/pos.h"
#include "lib/vexl/traversal.h"

namespace vexljson {

struct nativeExpr {
  vexl::ExpressionPtr Expr;  // never null
  vexl::Diagnostics Diags;
};

struct nativeTraversal {
  vexl::Traversal Traversal;
  vexl::Diagnostics Diags;
};

// The text as a template: literal text with interpolations and directives.
nativeExpr parseTemplate(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);
// The text as one expression.
nativeExpr parseExpression(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);
// The text as an absolute traversal (a variable reference with constant
// attribute and index steps).
nativeTraversal parseTraversalAbs(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

}  // namespace vexljson
