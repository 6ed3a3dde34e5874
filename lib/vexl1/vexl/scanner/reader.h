// The character reader and the token pieces that the native scanner and the
// scanner of the JSON form share: positions, one-character put-back,
// problem reports, fractions, exponents and escapes. Not part of the API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/vexl1/vexl/token/token.h"
#include "platform/unicode/utf8.h"

namespace vexl1::scanner {

// Receives a problem: the position of the last character read and the
// message.
using ErrorFunc = std::function<void(const token::Pos&, const std::string&)>;

namespace detail {

using unicode::Rune;

// What next returns at the end of input (and for a NUL byte).
inline constexpr Rune kEOF = 0;

inline bool isDecimal(Rune ch) { return ch >= '0' && ch <= '9'; }
// 0 to 15 for a hexadecimal digit, 16 for anything else.
inline int digitVal(Rune ch) {
  if (ch >= '0' && ch <= '9') return static_cast<int>(ch - '0');
  if (ch >= 'a' && ch <= 'f') return static_cast<int>(ch - 'a' + 10);
  if (ch >= 'A' && ch <= 'F') return static_cast<int>(ch - 'A' + 10);
  return 16;
}
inline bool isWhitespace(Rune ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
// a-z, A-Z, _ and Unicode letters at or above U+0080.
bool isLetter(Rune ch);
// 0-9 and Unicode decimal digits at or above U+0080.
bool isDigit(Rune ch);

// Which scanner reads: the JSON form takes a NUL for the end of input
// without a report and U+E123 as an ordinary character.
enum class Form { Native, JSON };

class reader {
 public:
  // Receives every problem; when empty, "pos: message\n" goes to standard
  // error.
  ErrorFunc Error;
  // Problems reported so far.
  int ErrorCount = 0;

 protected:
  // src must outlive the reader: token texts are cut from it.
  reader(std::string_view src, Form form) : src_(src), form_(form) { srcPos_.Line = 1; }

  // Reads one character; kEOF at the end of input.
  Rune next();
  // The next character, left unread; kEOF at the end of input.
  Rune peek() const;
  // Puts back the character just read; only directly after a next that
  // did not meet the end of input.
  void unread() { srcPos_ = prevPos_; }
  void err(std::string_view msg);
  token::Pos recentPosition() const;

  // Marks the character just read as the start of a token.
  void startToken();
  // The position and text of the token that ends at the last character
  // read (an empty text for the end of input).
  token::Pos tokenPos() const { return tokPos_; }
  std::string tokenText(bool eof) const;

  // The digits of a fraction, the period read, and an exponent after them.
  void scanFraction();
  // At a period that starts a token: its fraction when a decimal digit
  // follows (true), else nothing (false: a lone period).
  bool floatAfterPeriod() {
    if (!isDecimal(peek())) return false;
    scanFraction();
    return true;
  }
  // An exponent, the e or E read. The character after the e, or after its
  // sign, is consumed even when it is no digit.
  void scanExponent();
  // An escape, the backslash read. alwaysPutBack: the character that stops
  // the digits of an escape is put back also when no digit was taken.
  void scanEscape(bool alwaysPutBack);

  std::string_view src_;
  // The position after the last character read; Column is 0 right after a
  // newline.
  token::Pos srcPos_;
  token::Pos prevPos_;
  int lastCharLen_ = 0;     // 0 after reading at the end of input
  int64_t lastLineLen_ = 0;  // the column of the last newline read

 private:
  void scanDigits(Rune ch, int base, int n, bool alwaysPutBack);

  Form form_;
  size_t tokStart_ = 0;
  token::Pos tokPos_;
};

}  // namespace detail
}  // namespace vexl1::scanner
