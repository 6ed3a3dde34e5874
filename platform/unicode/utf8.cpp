/*
 * Decodes and encodes UTF-8 one code point at a time and classifies code points by their general
 * category from utf8proc. DecodeRune holds the validity rules, and the backward decoder, the
 * validator, the counter and the trimmer all build on it. Its failure result is RuneError with
 * size 1, which callers must tell apart from a real U+FFFD of size 3. The classifiers answer ASCII
 * directly and look up the category only for valid code points.
 */
#include "platform/unicode/utf8.h"

#include <utf8proc.h>

namespace unicode {

Decoded DecodeRune(std::string_view s) {
  // Size 0 occurs only for empty input, so a loop that stops at the end of its text always
  // advances.
  if (s.empty()) return {RuneError, 0};
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  Rune r;
  Rune min;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return {RuneError, 1};
  }
  if (s.size() < need) return {RuneError, 1};
  // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
  for (size_t i = 1; i < need; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {RuneError, 1};
    r = (r << 6) | (b & 0x3F);
  }
  // Well-formed bytes can still carry a forbidden value: E0 80 80 gives 0, below its minimum of
  // 0x800, and ED A0 80 gives the surrogate D800.
  if (r < min || r > MaxRune || (r >= 0xD800 && r <= 0xDFFF)) return {RuneError, 1};
  return {r, need};
}

Decoded DecodeLastRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  size_t start = s.size() - 1;
  // A sequence has at most four bytes, so the search for its first byte goes back three at most.
  size_t lim = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  auto d = DecodeRune(s.substr(start));
  // The sequence found must end exactly at the end of s. In "a" followed by 82 the search stops at
  // "a", which leaves 82 over, so that byte alone is reported as invalid.
  if (start + d.size != s.size()) return {RuneError, 1};
  return d;
}

bool ValidRune(Rune r) { return r <= MaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void AppendRune(std::string& out, Rune r) {
  // Replacing the value first means that whatever is appended is valid UTF-8.
  if (!ValidRune(r)) r = RuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string EncodeRune(Rune r) {
  std::string s;
  AppendRune(s, r);
  return s;
}

bool ValidString(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    auto d = DecodeRune(s.substr(i));
    if (d.rune == RuneError && d.size == 1) return false;
    i += d.size;
  }
  return true;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  size_t i = 0;
  while (i < s.size()) {
    // An invalid byte has size 1 and so counts as one.
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : DecodeRune(s.substr(i)).size;
    ++n;
  }
  return n;
}

namespace {
utf8proc_category_t category(Rune r) {
  return static_cast<utf8proc_category_t>(utf8proc_category(static_cast<utf8proc_int32_t>(r)));
}
}  // namespace

// U+0020 is the only space accepted here; U+00A0 and the other separators, controls, format
// characters and unassigned code points reach the default.
bool IsPrint(Rune r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (!ValidRune(r)) return false;
  switch (category(r)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

bool IsGraphic(Rune r) {
  if (IsPrint(r)) return true;
  return ValidRune(r) && category(r) == UTF8PROC_CATEGORY_ZS;
}

bool IsSpace(Rune r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
      return true;
  }
  // The switch has already settled everything below 0x100. U+0085 has to be listed there because
  // its category is control, not separator.
  if (r < 0x100 || !ValidRune(r)) return false;
  auto c = category(r);
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

bool IsLetter(Rune r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  if (!ValidRune(r)) return false;
  auto c = category(r);
  // Relies on utf8proc numbering its five letter categories consecutively, from LU to LO.
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}

// Decimal digits of any script count, but not other numbers such as superscript two.
bool IsDigit(Rune r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return ValidRune(r) && category(r) == UTF8PROC_CATEGORY_ND;
}

// Titlecase letters have a category of their own and are neither upper nor lower.
bool IsUpper(Rune r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  return ValidRune(r) && category(r) == UTF8PROC_CATEGORY_LU;
}

bool IsLower(Rune r) {
  if (r < 0x80) return r >= 'a' && r <= 'z';
  return ValidRune(r) && category(r) == UTF8PROC_CATEGORY_LL;
}

// The result is a view into s. Trimming stops at an invalid byte, since RuneError is not a space:
// a lone byte 85 stays, while C2 85 is removed.
std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    auto d = DecodeRune(s);
    if (!IsSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  while (!s.empty()) {
    auto d = DecodeLastRune(s);
    if (!IsSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

}  // namespace unicode
