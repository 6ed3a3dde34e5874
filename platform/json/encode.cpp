/*
 * Turns a Value tree into JSON text. Marshal and MarshalIndent both go through Encode, which lends
 * one output string to a Writer; the Writer walks the tree depth first and appends as it goes,
 * using AppendQuoted for strings and keys. A number that cannot be written ends the walk: the
 * Writer stores err, false travels back up through the recursion, and Encode returns the error in
 * place of the partial text.
 */
#include <array>

#include "platform/json/detail.h"
#include "platform/json/json.h"
#include "platform/strings/strings.h"
#include "platform/unicode/utf8.h"

namespace json {

namespace {

// ASCII bytes written unchanged inside a string literal.
constexpr std::array<bool, 128> SafeSet(bool html) {
  std::array<bool, 128> t{};
  // The upper bound takes in 0x7f, so DEL is written unchanged; 0x00 to 0x1f keep the false that
  // t{} gave them.
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  t['"'] = t['\\'] = false;
  if (html) t['<'] = t['>'] = t['&'] = false;
  return t;
}
constexpr std::array<bool, 128> kSafe = SafeSet(false);
constexpr std::array<bool, 128> kHtmlSafe = SafeSet(true);

}  // namespace

// Bytes from start up to i are accepted but not yet copied. An escape first flushes that run, then
// moves start past the input it replaced. For a"b the quote at i = 1 flushes a, appends \" and
// sets start to 2; the final append adds b.
void detail::AppendQuoted(std::string& out, std::string_view s, bool escape_html) {
  const std::array<bool, 128>& safe = escape_html ? kHtmlSafe : kSafe;
  out.push_back('"');
  const char* p = s.data();
  const size_t n = s.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x80) {
      if (safe[b]) {
        ++i;
        continue;
      }
      out.append(p + start, i - start);
      switch (b) {
        case '"':
        case '\\':
          out.push_back('\\');
          out.push_back(static_cast<char>(b));
          break;
        case '\b':
          out.append("\\b");
          break;
        case '\f':
          out.append("\\f");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default: {  // other controls and, with escape_html, < > &
          const char esc[6] = {'\\', 'u', '0', '0', strings::HexDigit(b >> 4), strings::HexDigit(b & 0xF)};
          out.append(esc, sizeof esc);
        }
      }
      start = ++i;
      continue;
    }
    // Four bytes are the longest UTF-8 sequence, and substr stops at the end of s, so a cut-off
    // sequence is seen as such.
    auto d = unicode::DecodeRune(s.substr(i, 4));
    // The size test tells a bad byte from a properly encoded U+FFFD, which is three bytes long and
    // is copied as it stands. Skipping one byte at a time gives the cut-off sequence e2 82 two
    // replacements.
    if (d.rune == unicode::RuneError && d.size == 1) {
      out.append(p + start, i - start);
      out.append("\\ufffd");
      start = ++i;
      continue;
    }
    // Escaped whatever escape_html says: older JavaScript takes these two characters as line ends
    // inside a string literal.
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      out.append(p + start, i - start);
      out.append(d.rune == 0x2028 ? "\\u2028" : "\\u2029");
      i += d.size;
      start = i;
      continue;
    }
    i += d.size;
  }
  out.append(p + start, n - start);
  out.push_back('"');
}

std::string Quote(std::string_view s, bool escape_html) {
  std::string out;
  out.reserve(s.size() + 2);
  detail::AppendQuoted(out, s, escape_html);
  return out;
}

// Writes a Value tree into one output text.
struct Writer {
  // Belongs to the caller and still holds the partial text after a failed Write.
  std::string& out;
  bool escape_html;
  bool indented;
  std::string_view prefix;
  std::string_view indent;
  errors::Error err;

  void Newline(int depth) {
    out.push_back('\n');
    out.append(prefix);
    for (int i = 0; i < depth; ++i) out.append(indent);
  }

  // Returns false once a number has failed, with err set. It recurses once per nesting level, so
  // stack use grows with the depth of the tree.
  bool Write(const Value& v, int depth) {
    switch (v.kind()) {
      case Value::Kind::Null:
        out.append("null");
        return true;
      case Value::Kind::Bool:
        out.append(v.as_bool() ? "true" : "false");
        return true;
      case Value::Kind::Number:
        return WriteNumber(std::get<2>(v.v_));
      case Value::Kind::String:
        detail::AppendQuoted(out, v.as_string(), escape_html);
        return true;
      case Value::Kind::Array: {
        const Value::Array& a = v.array();
        if (a.empty()) {
          out.append("[]");
          return true;
        }
        out.push_back('[');
        for (size_t i = 0; i < a.size(); ++i) {
          if (i > 0) out.push_back(',');
          if (indented) Newline(depth + 1);
          if (!Write(a[i], depth + 1)) return false;
        }
        // Back at the container's own depth, so the closing bracket lines up with the line that
        // opened it.
        if (indented) Newline(depth);
        out.push_back(']');
        return true;
      }
      case Value::Kind::Object: {
        const Value::Object& o = v.object();
        if (o.empty()) {
          out.append("{}");
          return true;
        }
        out.push_back('{');
        for (size_t i = 0; i < o.size(); ++i) {
          if (i > 0) out.push_back(',');
          if (indented) Newline(depth + 1);
          detail::AppendQuoted(out, o[i].first, escape_html);
          out.append(indented ? ": " : ":");
          if (!Write(o[i].second, depth + 1)) return false;
        }
        if (indented) Newline(depth);
        out.push_back('}');
        return true;
      }
    }
    return true;
  }

  bool WriteNumber(const Value::Num& num) {
    // Has to come before the literal check, which would report the text NaN as an invalid number
    // literal instead.
    if (num.nonfinite) {
      err = errors::New("json: unsupported value: " + num.text);
      return false;
    }
    if (num.text.empty()) {
      out.push_back('0');
      return true;
    }
    // Number literals can reach this point unchecked. For 01 the scan stops after the 0, at index
    // 1 of 2, so the literal is refused.
    if (!detail::ValidNumber(num.text)) {
      err = errors::New("json: invalid number literal " + detail::DisplayQuote(num.text));
      return false;
    }
    out.append(num.text);
    return true;
  }
};

namespace {

errors::Result<std::string> Encode(const Value& v, bool indented, std::string_view prefix, std::string_view indent,
                                   MarshalOptions opts) {
  std::string out;
  Writer w{out, opts.escape_html, indented, prefix, indent, {}};
  if (!w.Write(v, 0)) return w.err;
  return out;
}

}  // namespace

errors::Result<std::string> Marshal(const Value& v, MarshalOptions opts) { return Encode(v, false, {}, {}, opts); }

errors::Result<std::string> MarshalIndent(const Value& v, std::string_view prefix, std::string_view indent,
                                          MarshalOptions opts) {
  return Encode(v, true, prefix, indent, opts);
}

}  // namespace json
