/*
 * Cuts JSON text into tokens, one for each call of Scan. It skips whitespace, marks the token's
 * start, picks the kind from the first character and lets helpers read the rest of numbers and
 * strings. Characters come from next() of the base class, and one read too far goes back with
 * unread(). A problem is reported through err() while a token is still returned, so a caller has
 * to watch both.
 */
#include "lib/vexl1/json/scanner/scanner.h"

#include "platform/unicode/utf8.h"

namespace vexl1::json::scanner {

using token::Type;
using vexl1::scanner::detail::isDecimal;
using vexl1::scanner::detail::isDigit;
using vexl1::scanner::detail::isLetter;
using vexl1::scanner::detail::kEOF;
using vexl1::scanner::detail::Rune;

token::Token Scanner::Scan() {
  Rune ch = next();
  while (vexl1::scanner::detail::isWhitespace(ch)) ch = next();
  // Comes after the whitespace loop, so that the token's position and text begin at ch.
  startToken();

  Type type;
  if (isLetter(ch)) {
    ch = next();
    while (isLetter(ch) || isDigit(ch) || ch == '-') ch = next();
    // Has to precede the cut below, which ends the name at srcPos_. At the end of the input there
    // is no character to put back.
    if (ch != kEOF) unread();
    std::string_view name = src_.substr(static_cast<size_t>(tokenPos().Offset),
                                        static_cast<size_t>(srcPos_.Offset - tokenPos().Offset));
    if (name == "true" || name == "false") {
      type = Type::Bool;
    } else if (name == "null") {
      type = Type::Null;
    } else {
      err("illegal char");
      type = Type::Illegal;
    }
  } else if (isDecimal(ch)) {
    type = scanNumber(ch);
  } else {
    switch (ch) {
      case kEOF: type = Type::Eof; break;
      case '"': type = Type::String; scanString(); break;
      case '.': type = floatAfterPeriod() ? Type::Float : Type::Period; break;
      case '[': type = Type::LBrack; break;
      case ']': type = Type::RBrack; break;
      case '{': type = Type::LBrace; break;
      case '}': type = Type::RBrace; break;
      case ',': type = Type::Comma; break;
      case ':': type = Type::Colon; break;
      case '-':
        if (isDecimal(peek())) {
          // Passes the digit, not the minus, so the leading-0 test treats -01 like 01.
          type = scanNumber(next());
        } else {
          err("illegal char");
          type = Type::Illegal;
        }
        break;
      default:
        err("illegal char: " + unicode::EncodeRune(ch));
        type = Type::Illegal;
    }
  }
  return token::Token{type, tokenPos(), tokenText(type == Type::Eof)};
}

Type Scanner::scanNumber(Rune ch) {
  const bool zero = ch == '0';
  const token::Pos afterFirst = srcPos_;
  ch = next();
  while (isDecimal(ch)) ch = next();
  // Exponents and fractions return before the leading-0 test, so 0e1 and 0.5 pass.
  if (ch == 'e' || ch == 'E') {
    scanExponent();
    return Type::Float;
  }
  if (ch == '.') {
    scanFraction();
    return Type::Float;
  }
  if (ch != kEOF) unread();
  // Further digits after a leading 0, or the 0 at the very end of the
  // input, move the position on from right after the 0.
  if (zero && srcPos_ != afterFirst) err("numbers cannot start with 0");
  return Type::Number;
}

// Starts behind the opening quote. An unterminated string is reported but still becomes a String
// token, with the line break in its text.
void Scanner::scanString() {
  for (;;) {
    Rune ch = next();
    if (ch == '\n' || ch == kEOF) {
      err("literal not terminated");
      return;
    }
    if (ch == '"') return;
    // Consumes the escape, so that the quote in \" does not end the string.
    if (ch == '\\') scanEscape(true);
  }
}

}  // namespace vexl1::json::scanner
