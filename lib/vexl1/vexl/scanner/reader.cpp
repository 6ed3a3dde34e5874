/*
 * Turns source bytes into characters while keeping offset, line and column in step, and reads the
 * fraction, exponent and escape parts of tokens. Forward movement goes through next, which saves
 * the earlier position for a single put-back. Error and token positions are worked out from the
 * current position and the length of the last character. So a problem has to be reported before
 * the offending character is put back, and startToken has to follow directly on the read of a
 * token's first character.
 */
#include "lib/vexl1/vexl/scanner/reader.h"

#include "platform/stdio/stdio.h"
#include "platform/text/format.h"

namespace vexl1::scanner::detail {

bool isLetter(Rune ch) {
  if (ch < 0x80) return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
  return unicode::IsLetter(ch);
}

bool isDigit(Rune ch) {
  if (ch < 0x80) return ch >= '0' && ch <= '9';
  return unicode::IsDigit(ch);
}

Rune reader::next() {
  const auto at = static_cast<size_t>(srcPos_.Offset);
  if (at >= src_.size()) {
    // Only the column moves here. prevPos_ keeps its old value, so a put-back after this would
    // return to before the last real character; callers test for kEOF first.
    ++srcPos_.Column;
    lastCharLen_ = 0;
    return kEOF;
  }
  Rune ch = static_cast<unsigned char>(src_[at]);
  int size = 1;
  bool invalid = false;
  if (ch >= 0x80) {
    unicode::Decoded d = unicode::DecodeRune(src_.substr(at));
    ch = d.rune;
    size = static_cast<int>(d.size);
    // A properly encoded U+FFFD also decodes to RuneError but is three bytes long, so the size
    // tells it from a bad byte.
    invalid = d.rune == unicode::RuneError && d.size == 1;
  }
  prevPos_ = srcPos_;
  ++srcPos_.Column;
  lastCharLen_ = size;
  srcPos_.Offset += size;
  if (invalid) {
    err("illegal UTF-8 encoding");
    return ch;
  }
  if (ch == '\n') {
    ++srcPos_.Line;
    // Column already counts the newline: for "ab\n" 3 is kept, which lets recentPosition name the
    // newline's own place once Column is 0.
    lastLineLen_ = srcPos_.Column;
    srcPos_.Column = 0;
  } else if (ch == 0) {
    if (form_ == Form::Native) err("unexpected null character (0x00)");
    return kEOF;
  } else if (ch == 0xE123 && form_ == Form::Native) {
    err("unicode code point U+E123 reserved for internal use");
    return unicode::RuneError;
  }
  return ch;
}

Rune reader::peek() const {
  const auto at = static_cast<size_t>(srcPos_.Offset);
  if (at >= src_.size()) return kEOF;
  Rune ch = static_cast<unsigned char>(src_[at]);
  return ch < 0x80 ? ch : unicode::DecodeRune(src_.substr(at)).rune;
}

token::Pos reader::recentPosition() const {
  token::Pos p;
  p.Offset = srcPos_.Offset - lastCharLen_;
  if (srcPos_.Column > 0) {
    p.Line = srcPos_.Line;
    p.Column = srcPos_.Column;
  } else if (lastLineLen_ > 0) {
    p.Line = srcPos_.Line - 1;
    p.Column = lastLineLen_;
  } else {
    p.Line = 1;
    p.Column = 1;
  }
  return p;
}

void reader::err(std::string_view msg) {
  ++ErrorCount;
  token::Pos pos = recentPosition();
  if (Error) {
    Error(pos, std::string(msg));
    return;
  }
  (void)stdio::Stderr()->Write(text::Sprintf("%s: %s\n", pos.String(), msg));  // nobody else to tell
}

void reader::startToken() {
  // Steps back over the character just read: a two-byte letter at offset 4 leaves Offset at 6 and
  // the start at 4.
  tokStart_ = static_cast<size_t>(srcPos_.Offset - lastCharLen_);
  tokPos_ = token::Pos{};
  tokPos_.Offset = static_cast<int64_t>(tokStart_);
  if (srcPos_.Column > 0) {
    tokPos_.Line = srcPos_.Line;
    tokPos_.Column = srcPos_.Column;
  } else {
    tokPos_.Line = srcPos_.Line - 1;
    tokPos_.Column = lastLineLen_;
  }
}

std::string reader::tokenText(bool eof) const {
  if (eof) return std::string();
  return std::string(src_.substr(tokStart_, static_cast<size_t>(srcPos_.Offset) - tokStart_));
}

void reader::scanFraction() {
  Rune ch = next();
  while (isDecimal(ch)) ch = next();
  if (ch == 'e' || ch == 'E') {
    scanExponent();
  } else if (ch != kEOF) {
    unread();
  }
}

void reader::scanExponent() {
  Rune ch = next();
  if (ch == '-' || ch == '+') ch = next();
  if (!isDecimal(ch)) return;
  while (isDecimal(ch)) ch = next();
  if (ch != kEOF) unread();
}

void reader::scanEscape(bool alwaysPutBack) {
  Rune ch = next();
  switch (ch) {
    case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v': case '\\': case '"':
      return;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      scanDigits(ch, 8, 3, alwaysPutBack);
      return;
    case 'x':
      scanDigits(next(), 16, 2, alwaysPutBack);
      return;
    case 'u':
      scanDigits(next(), 16, 4, alwaysPutBack);
      return;
    case 'U':
      scanDigits(next(), 16, 8, alwaysPutBack);
      return;
    default:
      err("illegal char escape");
  }
}

void reader::scanDigits(Rune ch, int base, int n, bool alwaysPutBack) {
  const int want = n;
  // The loop reads one character past the digits it takes. For \101 followed by a quote, n goes
  // from 3 to 0, ch ends as the quote, and the quote is put back. Input that ends right after a
  // digit leaves n above 0 and is reported.
  while (n > 0 && digitVal(ch) < base) {
    ch = next();
    if (ch == kEOF) break;
    --n;
  }
  if (n > 0) err("illegal char escape");
  if ((n != want || alwaysPutBack) && ch != kEOF) unread();
}

}  // namespace vexl1::scanner::detail
