// Literal text of strings: undoing the escapes of quoted strings and the
// doubled template introducers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

// Splits the bytes of a literal token into pieces, each a run of plain bytes
// or one escape-like sequence (a newline, "$", "$$", "$${", "%", "%%",
// "%%{" and, when quoted, a backslash sequence). Joined in order the pieces
// give back the input; a piece may be empty.
std::vector<std::string_view> scanStringLit(std::string_view lit, bool quoted);

struct StringLiteral {
  std::string Text;
  vexl::Diagnostics Diags;
};

// The text a TokenQuotedLit (backslash escapes, doubled introducers) or a
// TokenStringLit (doubled introducers only) stands for, with an error for
// each bad escape; a bad escape still yields text. Any other token type is a
// programming error that stops the program.
StringLiteral ParseStringLiteralToken(const Token& tok);

}  // namespace vexlsyntax
