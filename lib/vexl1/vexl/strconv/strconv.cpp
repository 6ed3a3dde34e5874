/*
 * Turns quoted literals into their values. Both entry points strip the quotes, return the inner
 * text directly when nothing in it needs work, and otherwise loop: unquoteChar takes one character
 * or escape off the front, appendChar writes it, and the Tail becomes the new rest. Unquote also
 * copies "${...}" sections verbatim, while UnquoteStandard treats them as plain text and refuses
 * surrogates.
 */
#include "lib/vexl1/vexl/strconv/strconv.h"
#include "platform/strings/strings.h"

#include <string>

namespace vexl1::strconv {

const errors::Error ErrSyntax = errors::New("invalid syntax");

namespace {

bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// Appends one decoded character: one byte when it is below 128 or was
// written as a byte, else its UTF-8 form (a surrogate becomes U+FFFD).
void appendChar(std::string& out, const UnquotedChar& c) {
  if (c.Value < 0x80 || !c.Multibyte) {
    out.push_back(static_cast<char>(c.Value));
  } else {
    unicode::AppendRune(out, c.Value);
  }
}

// An empty result with room for 3/2 of the inner text: escapes shrink the
// text, only invalid bytes (each becoming a 3-byte U+FFFD) grow it.
std::string resultFor(std::string_view inner) {
  std::string out;
  // Only a first guess, the string still grows when needed: two invalid bytes and a \t escape are
  // 4 bytes, reserve 6 and produce 7.
  out.reserve(inner.size() * 3 / 2);
  return out;
}

}  // namespace

errors::Result<UnquotedChar> unquoteChar(std::string_view s, char quote) {
  if (s.empty() || s[0] == quote) return ErrSyntax;
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 >= 0x80) {
    unicode::Decoded d = unicode::DecodeRune(s);
    // An invalid byte decodes to U+FFFD with size 1, so the Tail still moves forward.
    return UnquotedChar{d.rune, true, s.substr(d.size)};
  }
  if (b0 != '\\') return UnquotedChar{b0, false, s.substr(1)};
  if (s.size() < 2) return ErrSyntax;
  const char c = s[1];
  // Drops the backslash and the letter; from here s is either the Tail or starts with the digits
  // of the escape.
  s.remove_prefix(2);
  switch (c) {
    case 'a': return UnquotedChar{7, false, s};
    case 'b': return UnquotedChar{8, false, s};
    case 'f': return UnquotedChar{12, false, s};
    case 'n': return UnquotedChar{10, false, s};
    case 'r': return UnquotedChar{13, false, s};
    case 't': return UnquotedChar{9, false, s};
    case 'v': return UnquotedChar{11, false, s};
    case '\\': return UnquotedChar{'\\', false, s};
    case '\'':
    case '"':
      // Only the quote that delimits the literal may be escaped, so \' fails inside double quotes.
      if (c != quote) return ErrSyntax;
      return UnquotedChar{static_cast<unicode::Rune>(c), false, s};
    case 'x':
    case 'u':
    case 'U': {
      const size_t n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (s.size() < n) return ErrSyntax;
      unicode::Rune v = 0;
      for (size_t k = 0; k < n; ++k) {
        int h = strings::HexValue(s[k]);
        if (h < 0) return ErrSyntax;
        v = (v << 4) | static_cast<unicode::Rune>(h);
      }
      s.remove_prefix(n);
      if (c == 'x') return UnquotedChar{v, false, s};
      if (v > unicode::MaxRune) return ErrSyntax;
      return UnquotedChar{v, true, s};
    }
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      if (s.size() < 2) return ErrSyntax;
      unicode::Rune v = static_cast<unicode::Rune>(c - '0');
      // The first digit is already in v and exactly two more must follow: \101 gives 1, 8, 65, and
      // \400 reaches 256 and is refused.
      for (size_t k = 0; k < 2; ++k) {
        if (s[k] < '0' || s[k] > '7') return ErrSyntax;
        v = v * 8 + static_cast<unicode::Rune>(s[k] - '0');
      }
      if (v > 255) return ErrSyntax;
      return UnquotedChar{v, false, s.substr(2)};
    }
    default:
      return ErrSyntax;
  }
}

errors::Result<std::string> Unquote(std::string_view s) {
  // The size check comes first because in a lone quote the front and the back are the same
  // character.
  if (s.size() < 2 || s.front() != s.back() || s.front() != '"') return ErrSyntax;
  std::string_view t = s.substr(1, s.size() - 2);
  // A $ or { only postpones the newline check: the loop below still refuses a newline outside
  // "${...}".
  const bool interpolates = contains(t, '$') || contains(t, '{');
  if (!interpolates && contains(t, '\n')) return ErrSyntax;
  if (!contains(t, '\\') && !contains(t, '"') && !contains(t, '$')) return std::string(t);

  std::string out = resultFor(t);
  while (!t.empty()) {
    if (t.size() >= 2 && t[0] == '$' && t[1] == '{') {
      // An interpolation is copied as written, up to its balancing brace.
      out.append("${");
      t.remove_prefix(2);
      // Braces nest: in ${a{b}c} the depth goes 1, 2, 1, 0, and copying stops after the last
      // brace. Text that runs out first is an error.
      int depth = 1;
      while (!t.empty() && depth > 0) {
        unicode::Decoded d = unicode::DecodeRune(t);
        if (d.rune == unicode::RuneError) return ErrSyntax;  // invalid UTF-8, or a written U+FFFD
        out.append(t.substr(0, d.size));
        t.remove_prefix(d.size);
        if (d.rune == '{') ++depth;
        if (d.rune == '}') --depth;
      }
      if (depth > 0) return ErrSyntax;
      continue;
    }
    // Needed here because unquoteChar would accept a newline as an ordinary character.
    if (t[0] == '\n') return ErrSyntax;
    auto c = unquoteChar(t, '"');
    if (!c.ok()) return c.error();
    appendChar(out, *c);
    t = c->Tail;
  }
  return out;
}

errors::Result<std::string> UnquoteStandard(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return ErrSyntax;
  std::string_view t = s.substr(1, s.size() - 2);
  // A newline must miss this shortcut so that the loop can refuse it.
  if (!contains(t, '\\') && !contains(t, '"') && !contains(t, '\n')) return std::string(t);

  std::string out = resultFor(t);
  while (!t.empty()) {
    if (t[0] == '\n') return ErrSyntax;
    auto c = unquoteChar(t, '"');
    if (!c.ok()) return c.error();
    if (c->Multibyte && c->Value >= 0xD800 && c->Value <= 0xDFFF) return ErrSyntax;
    appendChar(out, *c);
    t = c->Tail;
  }
  return out;
}

}  // namespace vexl1::strconv
