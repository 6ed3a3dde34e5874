// Pieces shared by the reader, the writer and Value; not part of the API.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace json::detail {

// Scans the number literal starting at s[i], which is '-' or a digit, and
// returns the index just past it. When the literal is malformed, *ctx is set
// to the reader's description of the place and the index of the offending
// byte (s.size() at the end of the text) is returned.
inline size_t ScanNumber(std::string_view s, size_t i, const char** ctx) {
  const size_t n = s.size();
  auto digit = [&](size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  if (s[i] == '-') {
    ++i;
    if (!digit(i)) {
      *ctx = "in numeric literal";
      return i;
    }
  }
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (!digit(i)) {
      *ctx = "after decimal point in numeric literal";
      return i;
    }
    while (digit(i)) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) {
      *ctx = "in exponent of numeric literal";
      return i;
    }
    while (digit(i)) ++i;
  }
  return i;
}

// Whether s is exactly one JSON number literal.
inline bool ValidNumber(std::string_view s) {
  if (s.empty() || !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) return false;
  const char* ctx = nullptr;
  return ScanNumber(s, 0, &ctx) == s.size() && ctx == nullptr;
}

// Appends the JSON string literal for s.
void AppendQuoted(std::string& out, std::string_view s, bool escape_html);

// s as a double-quoted literal the way error texts show a value:
// printable characters kept, others as \n, \x01, \u00a0 and so on.
std::string DisplayQuote(std::string_view s);

}  // namespace json::detail
