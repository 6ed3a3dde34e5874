#include "platform/unicode/grapheme.h"

#include <utf8proc.h>

#include "platform/unicode/utf8.h"

namespace unicode {

namespace {

bool isASCIIControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

}  // namespace

size_t FirstGraphemeCluster(std::string_view s) {
  if (s.empty()) return 0;
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    // CR LF is the only ASCII pair that stays together; a control breaks
    // after itself, and any other ASCII character breaks before a following
    // ASCII character. Only a non-ASCII follower (a combining mark, a zero
    // width joiner, ...) needs the full rules.
    if (s.size() == 1) return 1;
    auto b1 = static_cast<unsigned char>(s[1]);
    if (b0 == '\r') return b1 == '\n' ? 2 : 1;
    if (isASCIIControl(b0) || b1 < 0x80) return 1;
  }
  Decoded first = DecodeRune(s);
  if (first.rune == RuneError && first.size == 1) return 1;  // an invalid byte
  utf8proc_int32_t state = 0;
  auto prev = static_cast<utf8proc_int32_t>(first.rune);
  size_t i = first.size;
  while (i < s.size()) {
    Decoded d = DecodeRune(s.substr(i));
    if (d.rune == RuneError && d.size == 1) break;  // an invalid byte starts a cluster of its own
    auto cur = static_cast<utf8proc_int32_t>(d.rune);
    if (utf8proc_grapheme_break_stateful(prev, cur, &state)) break;
    prev = cur;
    i += d.size;
  }
  return i;
}

size_t GraphemeClusterCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(FirstGraphemeCluster(s));
    ++n;
  }
  return n;
}

}  // namespace unicode
