#include "lib/vexlsyntax/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/strings/strings.h"
#include "platform/text/format.h"
#include "platform/unicode/grapheme.h"
#include "platform/unicode/utf8.h"

namespace vexlsyntax {

namespace {

// Where char is signed, bytes from 0x80 up would be negative and fail the range checks without
// this cast.
inline unsigned char stringByteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The number of bytes a UTF-8 lead byte announces, or 0 for a byte that
// cannot lead a multi-byte sequence.
size_t leadLength(unsigned char b) {
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  return 0;
}

// Expects hex digits only, eight at most, as more would shift the first ones out: "00e9" gives
// 0xE9.
uint32_t hexValue(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) v = v << 4 | static_cast<uint32_t>(strings::HexValue(c));
  return v;
}

}  // namespace

std::vector<std::string_view> scanStringLit(std::string_view s, bool quoted) {
  std::vector<std::string_view> pieces;
  size_t n = s.size(), i = 0, lit = 0;  // lit: start of the pending literal run
  // Flushes the literal text pending before i, then adds the next len bytes as a piece and
  // restarts the literal run after them.
  auto sequence = [&](size_t len) {
    if (i > lit) pieces.push_back(s.substr(lit, i - lit));
    pieces.push_back(s.substr(i, len));
    i += len;
    lit = i;
  };
  while (i < n) {
    unsigned char b = stringByteAt(s, i);
    if (b == '\n') {
      sequence(1);
    } else if (b == '\r') {
      sequence(i + 1 < n && s[i + 1] == '\n' ? 2 : 1);
    } else if (b == '$' || b == '%') {
      // Pairs are taken from the left: in "$$${" the first two bytes make a piece, the third
      // stands alone and the brace is literal.
      size_t len = 1;
      if (i + 1 < n && stringByteAt(s, i + 1) == b) {
        len = 2;
        if (i + 2 < n && s[i + 2] == '{') len = 3;
      }
      sequence(len);
    } else if (b == '\\' && quoted) {
      if (i + 1 == n) {
        sequence(1);
        continue;
      }
      unsigned char sel = stringByteAt(s, i + 1);
      if (sel == 'u' || sel == 'U') {
        size_t max = sel == 'u' ? 4 : 8, k = 0;
        while (k < max && i + 2 + k < n && strings::IsHexDigit(stringByteAt(s, i + 2 + k))) ++k;
        sequence(2 + k);
      } else if (sel < 0x80) {
        sequence(2);
      } else if (size_t need = leadLength(sel)) {
        size_t k = 1;  // bytes of the character read so far
        while (k < need && i + 1 + k < n && (stringByteAt(s, i + 1 + k) & 0xC0) == 0x80) ++k;
        if (k == need) {
          sequence(1 + need);
        } else {
          // A broken character after a backslash ends the splitting: the
          // rest is literal.
          sequence(1 + k);
          // Added even when nothing is left, so callers must accept an empty last piece.
          pieces.push_back(s.substr(i));
          return pieces;
        }
      } else {
        sequence(1);  // the byte after it starts literal text
      }
    } else {
      ++i;
    }
  }
  if (i > lit) pieces.push_back(s.substr(lit, i - lit));
  return pieces;
}

StringLiteral ParseStringLiteralToken(const Token& tok) {
  bool quoted;
  if (tok.Type == TokenQuotedLit) {
    quoted = true;
  } else if (tok.Type == TokenStringLit) {
    quoted = false;
  } else {
    std::fprintf(stderr, "%s\n", "ParseStringLiteralToken can only be used with TokenStringLit and TokenQuotedLit tokens");
    std::abort();
  }

  StringLiteral out;
  std::string& text = out.Text;
  // Without escapes and introducers the text is the token's bytes.
  bool plain = true;
  for (char c : tok.Bytes) {
    if (c == '$' || c == '%' || (c == '\\' && quoted)) {
      plain = false;
      break;
    }
  }
  if (plain) {
    text.assign(tok.Bytes);
    return out;
  }
  // No piece adds more bytes than it takes up in the token (a ten-byte \U escape gives at most
  // four), so one reservation is enough.
  text.reserve(tok.Bytes.size());
  vexl::Range range = tok.Range;
  range.End = range.Start;

  // Reads range at the time of the call, so the loop must move it over the current piece before
  // reporting.
  auto report = [&](std::string detail) {
    out.Diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Invalid escape sequence",
        .Detail = std::move(detail),
        .Subject = range,
    });
  };

  for (std::string_view piece : scanStringLit(tok.Bytes, quoted)) {
    if (piece.empty()) continue;

    range.Start = range.End;
    // A "\r\n" piece is a single cluster, so it moves down one line and not two.
    for (std::string_view cluster : unicode::GraphemeClusters(piece)) {
      range.End.Byte += static_cast<int64_t>(cluster.size());
      if (cluster[0] == '\n' || cluster[0] == '\r') {
        ++range.End.Line;
        range.End.Column = 1;
      } else {
        ++range.End.Column;
      }
    }

    if (quoted && piece[0] == '\\') {
      if (piece.size() == 1) {
        report("Backslash must be followed by an escape sequence selector character.");
        text += piece;
        continue;
      }
      switch (piece[1]) {
        case 'n':
          text += '\n';
          continue;
        case 'r':
          text += '\r';
          continue;
        case 't':
          text += '\t';
          continue;
        case '"':
          text += '"';
          continue;
        case '\\':
          text += '\\';
          continue;
        case 'u':
        case 'U': {
          bool shortForm = piece[1] == 'u';
          if (piece.size() != (shortForm ? 6u : 10u)) {
            report(shortForm ? "The \\u escape sequence must be followed by four hexadecimal digits."
                             : "The \\U escape sequence must be followed by eight hexadecimal digits.");
            text += piece;
            continue;
          }
          uint32_t cp = hexValue(piece.substr(2));
          // A full set of digits can still name no character: D800 is a surrogate, and 110000 lies
          // past the last code point.
          if (!unicode::ValidRune(cp)) {
            report(text::Sprintf("Cannot encode character U+%04x in UTF-8.", cp));
            text += piece;
            continue;
          }
          unicode::AppendRune(text, cp);
          continue;
        }
        default:
          // Drops the backslash and keeps the selector, so "\x" yields "x"; the other errors keep
          // the whole piece.
          report(text::Sprintf("The symbol %q is not a valid escape sequence selector.", piece.substr(1)));
          text += piece.substr(1);
          continue;
      }
    }

    // Only the three-byte form loses a character, "$${" giving "${". A "$$" without a brace falls
    // through and stays as written.
    if (piece.size() == 3 && (piece[0] == '$' || piece[0] == '%') && piece[1] == piece[0] && piece[2] == '{') {
      text += piece[0];
      text += '{';
      continue;
    }
    text += piece;
  }
  return out;
}

}  // namespace vexlsyntax
