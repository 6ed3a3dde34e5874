// Unquoting of version-1 string literals. The native form decodes escape
// sequences but keeps every interpolation sequence "${...}" exactly as
// written, for a later stage to evaluate; the JSON form decodes escapes
// everywhere ("${" means nothing there).
//
// Example:
//   auto s = strconv::Unquote(R"("a\tb ${x["k"]}")");  // a, tab, b, ${x["k"]}
//   if (!s.ok()) return s.error();                      // "invalid syntax"
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/unicode/utf8.h"

namespace vexl1::strconv {

// The one failure of every unquoting here: "invalid syntax".
extern const errors::Error ErrSyntax;

// The value of a native double-quoted literal, quotes included in s.
// Fails with ErrSyntax for a malformed literal; there is no partial result.
errors::Result<std::string> Unquote(std::string_view s);

// The standard unquoting of a double-quoted string of the JSON form: the
// escapes of unquoteChar, where \u and \U must name a Unicode scalar value
// and "${" has no special meaning. Fails with ErrSyntax.
errors::Result<std::string> UnquoteStandard(std::string_view s);

// ---- used by the unquoting above and by its tests ----

struct UnquotedChar {
  unicode::Rune Value = 0;
  bool Multibyte = false;  // written in UTF-8; else one byte of that value
  std::string_view Tail;   // the rest of the text
};

// Decodes one character or escape sequence from the front of s, inside a
// literal quoted by quote. Fails with ErrSyntax for an unescaped quote, an
// escape not in the table, too few digits, a \u or \U above U+10FFFF or an
// octal escape above 255.
errors::Result<UnquotedChar> unquoteChar(std::string_view s, char quote);

}  // namespace vexl1::strconv
