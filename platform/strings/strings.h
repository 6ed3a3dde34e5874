// Byte-wise text helpers: ASCII case, trimming, splitting, joining, hex
// digits and lines. Nothing here knows about Unicode (platform/unicode does);
// bytes outside ASCII pass through unchanged. Prefix and suffix tests are
// std::string_view's own starts_with and ends_with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace strings {

// ---- ASCII case ----

// c with A-Z mapped to a-z.
constexpr char ToLowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// s with A-Z mapped to a-z.
std::string ToLowerASCII(std::string_view s);
// Whether a and b are equal but for the case of ASCII letters.
bool EqualFoldASCII(std::string_view a, std::string_view b);

// ---- trimming ----

// Whether c is ASCII white space: space, \t, \n, \v, \f or \r.
constexpr bool IsSpaceASCII(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// s without leading and trailing ASCII white space.
std::string_view TrimSpace(std::string_view s);
// s without trailing ASCII white space.
std::string_view TrimRightSpace(std::string_view s);
// s without the leading and trailing bytes that are in cutset.
std::string_view Trim(std::string_view s, std::string_view cutset);
// s without the leading bytes that are in cutset.
std::string_view TrimLeft(std::string_view s, std::string_view cutset);
// s without the trailing bytes that are in cutset (" \t": a line's blank end).
std::string_view TrimRight(std::string_view s, std::string_view cutset);

// ---- splitting and joining ----

// The pieces of s between each sep: n separators give n+1 pieces, so ""
// gives one empty piece.
std::vector<std::string_view> Split(std::string_view s, char sep);
// The elements of parts with sep between each two.
template <class Range>
std::string Join(const Range& parts, std::string_view sep) {
  std::string out;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += sep;
    first = false;
    out += std::string_view(p);
  }
  return out;
}

// ---- hex digits ----

// The value of the hex digit c (0-9, a-f, A-F), or -1.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool IsHexDigit(char c) { return HexValue(c) >= 0; }
// The lower-case hex digit of v (0-15).
constexpr char HexDigit(unsigned v) { return "0123456789abcdef"[v & 0xf]; }
// bytes as lower-case hex, two digits a byte.
std::string EncodeHex(std::string_view bytes);

// ---- lines ----

// The lines of a text, for a range-for: each line without its "\n", and
// without a "\r" just before that "\n" (a CR LF ending). A last line with no
// "\n" after it is a line; a "\n" that ends the text starts none, so "" has
// no lines and "a\n" and "a" have one.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    std::string_view operator*() const { return line_; }
    iterator& operator++() { return next(); }
    void operator++(int) { next(); }
    bool operator==(const iterator& o) const { return done_ == o.done_ && (done_ || rest_.data() == o.rest_.data()); }

   private:
    friend class Lines;
    explicit iterator(std::string_view text) : rest_(text), done_(false) { next(); }
    iterator& next();  // to the line that starts rest_; the end when rest_ is empty

    std::string_view rest_, line_;
    bool done_ = true;
  };

  iterator begin() const { return iterator(text_); }
  iterator end() const { return iterator(); }

 private:
  std::string_view text_;
};

}  // namespace strings
