/*
 * Turns control characters in text into visible escapes and decides how error texts enter a view.
 * The four text functions share one scanner, whose flag selects multi-line or one-line rules; the
 * Literal pair escapes markup in its result. ErrorText sends errors through Literal unless
 * MarkupError made them, which it tells by their type.
 */
#include "internal/format/visible.h"

#include <memory>
#include <utility>

#include "platform/strings/strings.h"

namespace format {

namespace {

void appendEscape(std::string& out, unsigned char c) {
  out += "\\x";
  out += strings::HexDigit(c >> 4);
  out += strings::HexDigit(c);
}

// Length of the valid UTF-8 sequence starting at s[i], or 0.
size_t utf8Len(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // The bounds check comes first, so a sequence cut off by the end of s gives 0 and no byte past
  // the end is read.
  auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  unsigned char c = b(i);
  // C0 and C1 could only start overlong forms, so two-byte sequences begin at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;
    // Above F4 8F the code point would pass U+10FFFF.
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

namespace {

std::string visible(std::string_view s, bool oneLine) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // Printable ASCII, tabs and line feeds go over as a run.
    size_t run = i;
    while (run < s.size()) {
      unsigned char r = static_cast<unsigned char>(s[run]);
      if ((r < 0x20 && (oneLine || (r != '\t' && r != '\n'))) || r >= 0x7F) break;
      ++run;
    }
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // In "\r\r\n" the first return is written as \x0d and the second is dropped.
      if (!oneLine && c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
        ++i;  // the line feed follows on its own
      } else if (c < 0x20 || c == 0x7F) {
        appendEscape(out, c);
        ++i;
      } else {
        out += static_cast<char>(c);
        ++i;
      }
      continue;
    }
    size_t n = utf8Len(s, i);
    // These code points are encoded as C2 80 to C2 9F, so the second byte equals the code point:
    // C2 9B gives \x9b.
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      appendEscape(out, static_cast<unsigned char>(s[i + 1]));  // U+0080..U+009F
    } else if (n == 0) {  // invalid UTF-8 is kept as it is
      out += static_cast<char>(c);
      n = 1;
    } else {
      out.append(s.substr(i, n));
    }
    i += n == 0 ? 1 : n;
  }
  return out;
}

}  // namespace

std::string VisibleText(std::string_view s) { return visible(s, false); }

std::string VisibleLine(std::string_view s) { return visible(s, true); }

std::string Literal(std::string_view s) { return markup::Escape(visible(s, false)); }

std::string LiteralLine(std::string_view s) { return markup::Escape(visible(s, true)); }

namespace {

class markupError : public errors::ErrorImpl {
 public:
  explicit markupError(std::string markup) : markup_(std::move(markup)) {}
  std::string Text() const override { return markup_; }

 private:
  std::string markup_;
};

}  // namespace

errors::Error MarkupError(std::string markup) {
  return errors::Error(std::make_shared<const markupError>(std::move(markup)));
}

std::string ErrorText(const errors::Error& err) {
  // The type decides, not the text: "[red]" in an error of another type is escaped.
  if (dynamic_cast<const markupError*>(err.impl()) != nullptr) return err.Text();
  return Literal(err.Text());
}

}  // namespace format
