// The JSON syntax scanner: source bytes to the complete token list.
//
// The scanner is looser than JSON so that the parser can name the usual
// mistakes: it makes tokens of "=", of any run of number characters and of
// any ASCII word, and leaves every check of numbers, strings and keywords to
// the parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/vexl/pos.h"

namespace vexljson {

// The kind of a token; each value is a code point that suggests it.
enum tokenType : int32_t {
  tokenInvalid = 0,
  tokenComma = ',',
  tokenColon = ':',
  tokenEquals = '=',
  tokenKeyword = 'K',
  tokenNumber = 'N',
  tokenString = 'S',
  tokenBrackO = '[',
  tokenBrackC = ']',
  tokenBraceO = '{',
  tokenBraceC = '}',
  tokenEOF = 0x2404,
};

// "tokenString", or "tokenType(5)" for a value without a name.
std::string String(tokenType t);

// One token. Bytes points into the scanned source, which must outlive it;
// it is empty for tokenEOF.
struct token {
  tokenType Type = tokenInvalid;
  std::string_view Bytes;
  vexl::Range Range;
};

using tokens = std::vector<token>;

// A scan position: the file name and the position in it.
struct pos {
  vexl::SourceName Filename;
  vexl::Pos Pos;

  // From this position to the one byteCount bytes and charCount columns
  // further on the same line.
  vexl::Range Range(int64_t byteCount, int64_t charCount) const;
};

// The range from a to b, with a's file name.
vexl::Range rangeBetween(const pos& a, const pos& b);

// Scans src in one pass; start is the position of src's first byte. The
// list always ends with exactly one tokenEOF. A byte that starts no token
// becomes one tokenInvalid, followed by the tokenEOF one byte further on:
// the rest of the source is not looked at.
tokens scan(std::string_view src, const pos& start);

// The columns the bytes of a string token (or a prefix of one) take: one
// per backslash or quote, one per grapheme cluster otherwise.
int64_t stringColumns(std::string_view bytes);

}  // namespace vexljson
