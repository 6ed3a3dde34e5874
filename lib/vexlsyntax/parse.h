// The entry points of the native syntax: parsing a configuration file or a
// lone expression, lexing, and the identifier test.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "lib/vexl/body.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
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

struct LexResult {
  Tokens Toks;
  vexl::Diagnostics Diags;
};

// Parses a whole configuration file. The file's Body is the root body
// (always complete, with placeholders where the input was bad), its Bytes
// are src as given (a byte-order mark included) and its Nav navigates the
// root body. The diagnostics are the scan's followed by the parse's.
ParseConfigResult ParseConfig(std::string_view src, std::string_view filename, vexl::Pos start);

// Parses one expression, newlines not significant; anything after it is
// reported once.
ParseExpressionResult ParseExpression(std::string_view src, std::string_view filename, vexl::Pos start);

// The token lists of a configuration file, an expression and a template,
// with the reports of checkInvalidTokens. Token bytes point into src.
LexResult LexConfig(std::string_view src, std::string_view filename, vexl::Pos start);
LexResult LexExpression(std::string_view src, std::string_view filename, vexl::Pos start);
LexResult LexTemplate(std::string_view src, std::string_view filename, vexl::Pos start);

// Whether text is exactly one identifier.
bool ValidIdentifier(std::string_view text);

}  // namespace vexlsyntax
