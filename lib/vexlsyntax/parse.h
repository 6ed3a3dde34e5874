// The entry points of the native syntax: parsing a configuration file, a
// lone expression, a template or a static traversal, lexing, and the
// identifier test.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "lib/vexl/body.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

struct ParseConfigResult {
  std::shared_ptr<vexl::File> File;  // never null
  vexl::Diagnostics Diags;
};

struct ParseExpressionResult {
  ExprPtr Expr;  // never null
  vexl::Diagnostics Diags;
};

struct ParseTraversalResult {
  vexl::Traversal Traversal;  // the steps read before any error; empty without a root name
  vexl::Diagnostics Diags;
};

struct LexResult {
  Tokens Toks;
  vexl::Diagnostics Diags;
};

// Parses a whole configuration file. The file's Body is the root body
// (always complete, with placeholders where the input was bad), its Bytes
// are src as given (a byte-order mark included) and its Nav navigates the
// root body. The diagnostics are the scan's followed by the parse's.
ParseConfigResult ParseConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// Parses one expression, newlines not significant; anything after it is
// reported once.
ParseExpressionResult ParseExpression(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// Parses a whole text as a template (no heredoc indentation removal): a
// TemplateWrapExpr when the text is exactly one interpolation, a
// TemplateExpr otherwise.
ParseExpressionResult ParseTemplate(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// Parses a static traversal: a root name followed by attribute steps and
// index steps with literal number or string keys, newlines not
// significant. Splats are refused; parsing stops at the first error.
ParseTraversalResult ParseTraversalAbs(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// The token lists of a configuration file, an expression and a template,
// with the reports of checkInvalidTokens. Token bytes point into src.
LexResult LexConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);
LexResult LexExpression(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);
LexResult LexTemplate(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// Whether text is exactly one identifier.
bool ValidIdentifier(std::string_view text);

}  // namespace vexlsyntax
