// The promises every scanned token list keeps, as a check that the tests and
// the fuzz target run over scanner output.
#pragma once

#include <string>
#include <string_view>

#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

// Checks tokens, the result of scanTokens(src, filename, start, any mode):
// exactly one TokenEOF, last, empty, at the end of the input; every token's
// bytes are the source bytes at its offsets; tokens in order without
// overlap; between tokens only spaces and tabs, so that token bytes and
// those blanks rebuild the input (after a dropped leading byte-order mark);
// every start and end line is start.Line plus the line feeds before it;
// every range carries filename. Returns the first broken promise, or an
// empty text when all hold.
std::string verifyTokens(std::string_view src, std::string_view filename, vexl::Pos start, const Tokens& tokens);

}  // namespace vexlsyntax
