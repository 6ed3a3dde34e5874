/*
 * Cuts a source text into a flat list of tokens in one left-to-right pass. The scan loop skips
 * blanks, picks the kind of token from its first byte and passes kind, length and width to the
 * emit lambda, which moves the position and the remaining text on together. Strings are measured
 * by a helper that counts bytes and columns apart, because one grapheme cluster can fill several
 * bytes but only one column.
 */
#include "lib/vexljson/scanner.h"

#include "platform/text/format.h"
#include "platform/unicode/grapheme.h"

namespace vexljson {

std::string String(tokenType t) {
  switch (t) {
    case tokenInvalid: return "tokenInvalid";
    case tokenComma: return "tokenComma";
    case tokenColon: return "tokenColon";
    case tokenEquals: return "tokenEquals";
    case tokenKeyword: return "tokenKeyword";
    case tokenNumber: return "tokenNumber";
    case tokenString: return "tokenString";
    case tokenBrackO: return "tokenBrackO";
    case tokenBrackC: return "tokenBrackC";
    case tokenBraceO: return "tokenBraceO";
    case tokenBraceC: return "tokenBraceC";
    case tokenEOF: return "tokenEOF";
  }
  return text::Sprintf("tokenType(%d)", static_cast<int32_t>(t));
}

// Only column and byte move, so the span must not cross a line break. Tokens keep to this because
// a string stops before any control byte and the other kinds contain none.
vexl::Range pos::Range(int64_t byteCount, int64_t charCount) const {
  vexl::Pos end{Pos.Line, static_cast<int>(Pos.Column + charCount), static_cast<int>(Pos.Byte + byteCount)};
  return vexl::Range{Filename, Pos, end};
}

vexl::Range rangeBetween(const pos& a, const pos& b) { return vexl::Range{a.Filename, a.Pos, b.Pos}; }

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberByte(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isKeywordByte(char c) { return isLetter(c) || c == '_'; }

// The length of the string token at the start of s and the columns it takes.
struct stringExtent {
  size_t bytes = 0;
  int64_t columns = 0;
};

// Expects s to begin with a quote, which is counted without being looked at. A string that is not
// closed is no error here: its extent just lacks the final quote.
stringExtent scanString(std::string_view s) {
  stringExtent e{1, 1};  // the opening quote
  bool escaping = false;
  while (e.bytes < s.size()) {
    const auto c = static_cast<unsigned char>(s[e.bytes]);
    if (c == '\\') {
      // Toggled rather than set, so that backslashes pair up: in "c\\" the second one clears the
      // flag and the quote after it closes the string, at 5 bytes.
      escaping = !escaping;
      ++e.bytes;
      ++e.columns;
    } else if (c == '"') {
      ++e.bytes;
      ++e.columns;
      if (!escaping) break;
      escaping = false;
    } else if (c < 0x20) {
      // The control byte is left unread, so that scan's blank loop sees a line feed and counts the
      // line.
      break;
    } else {
      e.bytes += unicode::FirstGraphemeCluster(s.substr(e.bytes));
      ++e.columns;
      escaping = false;
    }
  }
  return e;
}

}  // namespace

int64_t stringColumns(std::string_view bytes) {
  int64_t columns = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Steps as scanString does, so that both give a string token the same width.
    i += (c == '\\' || c == '"' || c < 0x20) ? 1 : unicode::FirstGraphemeCluster(bytes.substr(i));
    ++columns;
  }
  return columns;
}

tokens scan(std::string_view src, const pos& start) {
  tokens out;
  // Typical configuration JSON has a token every five to eight bytes.
  out.reserve(src.size() / 5 + 2);
  pos p = start;
  std::string_view rest = src;
  // The range is taken from p before p moves to its end, and the view is cut before rest shrinks;
  // swapping these steps would shift the token.
  auto emit = [&](tokenType type, size_t bytes, int64_t columns) {
    token& t = out.emplace_back(token{type, rest.substr(0, bytes), p.Range(static_cast<int64_t>(bytes), columns)});
    p.Pos = t.Range.End;
    rest.remove_prefix(bytes);
  };
  for (;;) {
    while (!rest.empty()) {
      const char c = rest.front();
      if (c == ' ') {
        ++p.Pos.Column;
      } else if (c == '\t') {
        p.Pos.Column += 2;
      } else if (c == '\n') {
        ++p.Pos.Line;
        p.Pos.Column = 1;
      } else if (c != '\r') {
        break;
      }
      ++p.Pos.Byte;
      rest.remove_prefix(1);
    }
    if (rest.empty()) {
      out.push_back(token{tokenEOF, {}, p.Range(0, 0)});
      return out;
    }
    const char c = rest.front();
    switch (c) {
      case '{':
      case '}':
      case '[':
      case ']':
      case ',':
      case ':':
      case '=':
        // The cast works because each of these kinds has its own character as its enum value.
        emit(static_cast<tokenType>(c), 1, 1);
        continue;
      case '"': {
        stringExtent e = scanString(rest);
        emit(tokenString, e.bytes, e.columns);
        continue;
      }
      default:
        break;
    }
    // A leading e is not accepted, though isNumberByte takes it later in the run, so "e5" gives a
    // keyword and then a number.
    if (isDigit(c) || c == '-' || c == '+' || c == '.') {
      size_t n = 1;
      while (n < rest.size() && isNumberByte(rest[n])) ++n;
      emit(tokenNumber, n, static_cast<int64_t>(n));
    } else if (isLetter(c)) {
      size_t n = 1;
      while (n < rest.size() && isKeywordByte(rest[n])) ++n;
      emit(tokenKeyword, n, static_cast<int64_t>(n));
    } else {
      // A leading underscore ends up here too, since only a letter can start a keyword.
      emit(tokenInvalid, 1, 1);
      out.push_back(token{tokenEOF, {}, p.Range(0, 0)});
      return out;
    }
  }
}

}  // namespace vexljson
