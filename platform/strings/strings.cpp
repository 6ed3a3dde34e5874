/*
 * Byte-level implementations of the text helpers. The trimming and splitting functions and the
 * line iterator copy no text: they narrow views of the caller's bytes, which must outlive the
 * results. Lower-casing and hex encoding build new strings.
 */
#include "platform/strings/strings.h"

namespace strings {

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerASCII(c);
  return out;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  // Equal lengths are what allow the loop to index b with a's positions.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i])) return false;
  return true;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpaceASCII(s.front())) s.remove_prefix(1);
  return TrimRightSpace(s);
}

std::string_view TrimRightSpace(std::string_view s) {
  while (!s.empty() && IsSpaceASCII(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s, std::string_view cutset) { return TrimRight(TrimLeft(s, cutset), cutset); }

std::string_view TrimLeft(std::string_view s, std::string_view cutset) {
  while (!s.empty() && cutset.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s, std::string_view cutset) {
  while (!s.empty() && cutset.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// For ".a.." the three separators push "", "a" and "", and the final find fails and pushes the
// last "".
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t i = s.find(sep);
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

std::string EncodeHex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += HexDigit(b >> 4);
    // HexDigit keeps only the low four bits, so b needs no mask: 0x3f gives "3" and then "f".
    out += HexDigit(b);
  }
  return out;
}

// An empty rest_ means the end, marked by done_ because line_ is also empty for a blank line. On
// "a\r\nb" the first step gives "a" and leaves "b"; the next finds no newline, gives "b" and
// empties rest_.
Lines::iterator& Lines::iterator::next() {
  if (rest_.empty()) {
    done_ = true;
    line_ = {};
    return *this;
  }
  const size_t nl = rest_.find('\n');
  line_ = rest_.substr(0, nl);
  rest_.remove_prefix(nl == std::string_view::npos ? rest_.size() : nl + 1);
  // Only a "\r" before a found "\n" belongs to the line ending; on an unterminated last line it is
  // text.
  if (nl != std::string_view::npos && line_.ends_with('\r')) line_.remove_suffix(1);
  return *this;
}

}  // namespace strings
