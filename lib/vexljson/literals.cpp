// Number and string literals, and keyword suggestions.
#include <array>

#include "lib/vexljson/parser.h"
#include "platform/strings/strings.h"
#include "platform/unicode/levenshtein.h"
#include "platform/unicode/utf8.h"

namespace vexljson {

// Moves i through sign, integer, fraction and exponent in turn, and accepts only if that uses up
// the text. "-0.5e+3" ends with i at 7, its length; an empty string fails at the integer part.
bool validNumber(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  auto digits = [&] {
    size_t from = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    // Reports whether at least one digit was read, which is what rejects "1." and "1e".
    return i > from;
  };
  if (i < n && s[i] == '-') ++i;
  // A leading zero stands alone: for "01" i stops at 1, and the final length check fails.
  if (i < n && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

namespace {

// The four hex digits at s[i..i+4) as a code unit, or the offset of the
// first bad digit.
struct hex4 {
  // Negative when a digit was bad; the offset in bad has meaning only then.
  int value = -1;
  size_t bad = 0;
};

// Running past the end counts as a bad digit. For "00E9" the result is 14 * 16 + 9 = 233.
hex4 readHex4(std::string_view s, size_t i) {
  int v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    int d = k < s.size() ? strings::HexValue(s[k]) : -1;
    if (d < 0) return hex4{-1, k};
    v = v * 16 + d;
  }
  return hex4{v, 0};
}

bool isHighSurrogate(int u) { return u >= 0xD800 && u < 0xDC00; }
bool isLowSurrogate(int u) { return u >= 0xDC00 && u < 0xE000; }

}  // namespace

// Takes the literal with both quotes. On failure the value is empty and errorOffset is a byte
// offset into s, equal to its size when the text ends too early.
decodedString decodeString(std::string_view s) {
  decodedString out;
  auto fail = [&](size_t at) {
    out.errorOffset = at;
    out.value.clear();
    return out;
  };
  if (s.empty() || s[0] != '"') return fail(0);
  out.value.reserve(s.size());
  size_t i = 1;
  for (;;) {
    if (i >= s.size()) return fail(s.size());
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      // The closing quote must be the last byte: "a"b fails at offset 3.
      if (i + 1 != s.size()) return fail(i + 1);
      out.ok = true;
      return out;
    }
    if (c < 0x20) return fail(i);
    if (c != '\\') {
      // Runs of plain ASCII are copied as they are; other characters are
      // checked, and an invalid UTF-8 byte becomes U+FFFD.
      if (c < 0x80) {
        out.value.push_back(static_cast<char>(c));
        ++i;
        continue;
      }
      unicode::Decoded d = unicode::DecodeRune(s.substr(i));
      // The size tells a bad byte from a real U+FFFD in the input, which takes three bytes.
      if (d.rune == unicode::RuneError && d.size == 1) {
        unicode::AppendRune(out.value, unicode::RuneError);
      } else {
        out.value.append(s.substr(i, d.size));
      }
      i += d.size;
      continue;
    }
    if (i + 1 >= s.size()) return fail(s.size());
    const char e = s[i + 1];
    switch (e) {
      case '"': out.value.push_back('"'); break;
      case '\\': out.value.push_back('\\'); break;
      case '/': out.value.push_back('/'); break;
      case 'b': out.value.push_back('\b'); break;
      case 'f': out.value.push_back('\f'); break;
      case 'n': out.value.push_back('\n'); break;
      case 'r': out.value.push_back('\r'); break;
      case 't': out.value.push_back('\t'); break;
      case 'u': {
        hex4 h = readHex4(s, i + 2);
        if (h.value < 0) return fail(h.bad < s.size() ? h.bad : s.size());
        // Steps over the whole escape first, so that i is where a second one would begin. This
        // branch therefore continues past the shared i += 2.
        i += 6;
        int u = h.value;
        if (isHighSurrogate(u) && i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u') {
          hex4 low = readHex4(s, i + 2);
          if (low.value < 0) return fail(low.bad < s.size() ? low.bad : s.size());
          if (isLowSurrogate(low.value)) {
            // Each half supplies ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unicode::AppendRune(out.value, 0x10000 + ((u - 0xD800) << 10) + (low.value - 0xDC00));
            i += 6;
            continue;
          }
          // A high surrogate followed by something else: the lone one is
          // replaced and the second escape is read on its own.
        }
        if (isHighSurrogate(u) || isLowSurrogate(u)) u = unicode::RuneError;
        unicode::AppendRune(out.value, static_cast<unicode::Rune>(u));
        continue;
      }
      default:
        return fail(i + 1);
    }
    i += 2;
  }
}

// Accepts up to two edits and returns the first candidate that fits, not the nearest, so the order
// of the list matters. "nil" becomes "null" with two edits.
std::string keywordSuggestion(std::string_view word) {
  static constexpr std::array<std::string_view, 3> kCandidates{"false", "true", "null"};
  for (std::string_view c : kCandidates) {
    if (unicode::Levenshtein(word, c) < 3) return std::string(c);
  }
  return "";
}

}  // namespace vexljson
