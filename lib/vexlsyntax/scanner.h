// The native syntax scanner: source bytes to the complete token list.
#pragma once

#include <memory>
#include <string_view>

#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

// Where a scan starts: a configuration file or expression, a text that is a
// template as a whole, or a text that should be one bare identifier.
enum ScanMode : int {
  scanNormal = 0,
  scanTemplate = 1,
  scanIdentOnly = 2,
};

// Scans src in one pass. start is the position of the first byte of src;
// every token range carries filename. The list ends with exactly one
// zero-length TokenEOF at the end of the input; tokens are in source order,
// never overlap and, apart from the spaces and tabs skipped between tokens
// and a leading byte-order mark (dropped; it still counts in byte offsets),
// cover the input without gaps. Malformed input becomes TokenInvalid,
// TokenBadUTF8 or TokenQuotedNewline tokens; nothing is reported here (see
// checkInvalidTokens). Token bytes point into src.
//
// A mode other than the three above is a programming error that stops the
// program.
Tokens scanTokens(std::string_view src, const vexl::SourceName& filename, vexl::Pos start, ScanMode mode);

// The same scan in steps, for a reader that takes the tokens as it goes
// (the parser of a whole file keeps only a window of them): the tokens of
// all calls of Next together are those scanTokens gives. src must outlive
// the scanner and its tokens.
class tokenScanner {
 public:
  tokenScanner(std::string_view src, const vexl::SourceName& filename, vexl::Pos start, ScanMode mode);
  ~tokenScanner();
  tokenScanner(const tokenScanner&) = delete;
  tokenScanner& operator=(const tokenScanner&) = delete;

  // Writes the next tokens over out[0, k), k at most room (room is two at
  // least), and returns k: 0 once the TokenEOF was given.
  size_t Next(Token* out, size_t room);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace vexlsyntax
