#include "platform/unicode/levenshtein.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/unicode/utf8.h"

namespace unicode {

namespace {

bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The units of a text: code points, and invalid bytes mapped above the
// code point range so that they never equal a character.
std::vector<uint32_t> units(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    Decoded d = DecodeRune(s.substr(i));
    if (d.rune == RuneError && d.size == 1) {
      out.push_back(0x110000u + static_cast<unsigned char>(s[i]));
    } else {
      out.push_back(static_cast<uint32_t>(d.rune));
    }
    i += d.size;
  }
  return out;
}

template <class Seq>
size_t distance(const Seq& a, const Seq& b) {
  if (a.size() < b.size()) return distance(b, a);
  // b is the shorter one: one row of b.size()+1 cells.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({row[j - 1] + 1, up + 1, diag + cost});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

size_t Levenshtein(std::string_view a, std::string_view b) {
  if (isASCII(a) && isASCII(b)) return distance(a, b);
  return distance(units(a), units(b));
}

}  // namespace unicode
