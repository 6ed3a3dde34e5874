#include <array>
#include <string>
#include <vector>

#include "platform/json/detail.h"
#include "platform/json/json.h"
#include "platform/strings/strings.h"
#include "platform/unicode/utf8.h"

namespace json {

namespace {

constexpr size_t kMaxDepth = 10000;

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that need no attention inside a string literal: ASCII from the space
// on, except the quote and the backslash.
constexpr std::array<bool, 256> PlainSet() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  t['"'] = t['\\'] = false;
  return t;
}
constexpr std::array<bool, 256> kPlain = PlainSet();

// The byte as it is shown in an error text: 'x', '\n', '\x7f', 'é' (a byte
// of 0x80 or more is shown as the character with that code point).
std::string QuoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string one;
  unicode::AppendRune(one, c);
  std::string q = detail::DisplayQuote(one);
  q.front() = '\'';
  q.back() = '\'';
  return q;
}

errors::Error Invalid(char c, std::string_view context) {
  std::string text = "invalid character " + QuoteChar(static_cast<unsigned char>(c)) + " ";
  text.append(context);
  return errors::New(std::move(text));
}

errors::Error UnexpectedEnd() { return errors::New("unexpected end of JSON input"); }

// Reads four hex digits of a \u escape at s[i]; -1 if they are not there.
int32_t Hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int32_t r = 0;
  for (size_t k = 0; k < 4; ++k) {
    int d = strings::HexValue(s[i + k]);
    if (d < 0) return -1;
    r = r * 16 + d;
  }
  return r;
}

// Decodes the body of a string literal the scanner has checked: escapes
// resolved, surrogate pairs joined, a lone surrogate and every invalid UTF-8
// byte turned into U+FFFD.
void Unquote(std::string_view body, std::string& out) {
  out.reserve(body.size());
  const char* p = body.data();
  const size_t n = body.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x80 && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      auto d = unicode::DecodeRune(body.substr(i, 4));
      if (d.rune == unicode::RuneError && d.size == 1) {
        out.append(p + start, i - start);
        unicode::AppendRune(out, unicode::RuneError);
        start = ++i;
      } else {
        i += d.size;
      }
      continue;
    }
    out.append(p + start, i - start);
    char e = p[i + 1];
    i += 2;
    switch (e) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        int32_t r = Hex4(body, i);
        i += 4;
        if (r >= 0xD800 && r <= 0xDFFF) {
          int32_t lo = (i + 1 < n && p[i] == '\\' && p[i + 1] == 'u') ? Hex4(body, i + 2) : -1;
          if (r < 0xDC00 && lo >= 0xDC00 && lo <= 0xDFFF) {
            r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          } else {
            r = unicode::RuneError;
          }
        }
        unicode::AppendRune(out, static_cast<unicode::Rune>(r));
        break;
      }
      default: out.push_back(e); break;  // " \ /
    }
    start = i;
  }
  out.append(p + start, n - start);
}

// Walks one JSON document and reports its tokens to a sink, stopping at the
// first syntax error. The sink receives:
//   BeginObject() EndObject() BeginArray() EndArray() Colon() Comma()
//   Key(quoted, plain) String(quoted, plain) Number(text) Literal(text)
//   End(trailing white space)
// where quoted is the string literal with its quotes and plain says it holds
// only ASCII and no escapes. The walk keeps its own stack, so deep nesting
// costs no native stack.
template <class Sink>
class Scanner {
 public:
  // With first, the walk ends after the first top-level value and the bytes
  // after it are not looked at.
  Scanner(std::string_view s, Sink& sink, bool first = false)
      : s_(s), p_(s.data()), n_(s.size()), first_(first), sink_(sink) {}

  errors::Error Run() {
    enum { kValue, kKey, kAfter } state = kValue;
    for (;;) {
      if (state == kValue) {
        SkipSpace();
        if (i_ == n_) return UnexpectedEnd();
        const char c = p_[i_];
        if (c == '{' || c == '[') {
          if (stack_.size() >= kMaxDepth) return Invalid(c, "exceeded max depth");
          stack_.push_back(c);
          ++i_;
          SkipSpace();
          const char close = c == '{' ? '}' : ']';
          if (c == '{') {
            sink_.BeginObject();
          } else {
            sink_.BeginArray();
          }
          if (i_ < n_ && p_[i_] == close) {
            Close();
            state = kAfter;
          } else {
            state = c == '{' ? kKey : kValue;
          }
          continue;
        }
        if (c == '"') {
          size_t start = i_;
          bool plain = true;
          if (auto err = ScanString(&plain); !err.ok()) return err;
          sink_.String(s_.substr(start, i_ - start), plain);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
          const char* ctx = nullptr;
          size_t end = detail::ScanNumber(s_, i_, &ctx);
          if (ctx) return Invalid(end < n_ ? p_[end] : ' ', ctx);
          sink_.Number(s_.substr(i_, end - i_));
          i_ = end;
        } else if (c == 't' || c == 'f' || c == 'n') {
          std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
          if (auto err = ScanLiteral(word); !err.ok()) return err;
        } else {
          return Invalid(c, "looking for beginning of value");
        }
        state = kAfter;
        continue;
      }

      if (state == kKey) {
        SkipSpace();
        if (i_ == n_) return UnexpectedEnd();
        if (p_[i_] != '"') return Invalid(p_[i_], "looking for beginning of object key string");
        size_t start = i_;
        bool plain = true;
        if (auto err = ScanString(&plain); !err.ok()) return err;
        sink_.Key(s_.substr(start, i_ - start), plain);
        SkipSpace();
        if (i_ == n_) return UnexpectedEnd();
        if (p_[i_] != ':') return Invalid(p_[i_], "after object key");
        ++i_;
        sink_.Colon();
        state = kValue;
        continue;
      }

      // After a value.
      if (stack_.empty() && first_) {
        sink_.End({});
        return nullptr;
      }
      if (stack_.empty()) {
        size_t ws = i_;
        SkipSpace();
        if (i_ < n_) return Invalid(p_[i_], "after top-level value");
        sink_.End(s_.substr(ws));
        return nullptr;
      }
      SkipSpace();
      if (i_ == n_) return UnexpectedEnd();
      const char c = p_[i_];
      const bool in_object = stack_.back() == '{';
      if (c == ',') {
        ++i_;
        sink_.Comma();
        state = in_object ? kKey : kValue;
      } else if (c == (in_object ? '}' : ']')) {
        Close();
      } else {
        return Invalid(c, in_object ? "after object key:value pair" : "after array element");
      }
    }
  }

 private:
  void SkipSpace() {
    while (i_ < n_ && IsSpace(p_[i_])) ++i_;
  }

  // Consumes the closing bracket of the innermost container.
  void Close() {
    ++i_;
    if (stack_.back() == '{') {
      sink_.EndObject();
    } else {
      sink_.EndArray();
    }
    stack_.pop_back();
  }

  // At the opening quote; leaves i_ just past the closing one.
  errors::Error ScanString(bool* plain) {
    ++i_;
    for (;;) {
      while (i_ < n_ && kPlain[static_cast<unsigned char>(p_[i_])]) ++i_;
      if (i_ == n_) return UnexpectedEnd();
      const auto c = static_cast<unsigned char>(p_[i_]);
      if (c == '"') {
        ++i_;
        return nullptr;
      }
      if (c >= 0x80) {
        *plain = false;
        ++i_;
        continue;
      }
      if (c != '\\') return Invalid(static_cast<char>(c), "in string literal");
      *plain = false;
      if (++i_ == n_) return Invalid(' ', "in string escape code");
      const char e = p_[i_++];
      switch (e) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u':
          for (int k = 0; k < 4; ++k, ++i_) {
            if (i_ == n_) return Invalid(' ', "in \\u hexadecimal character escape");
            if (strings::HexValue(p_[i_]) < 0) return Invalid(p_[i_], "in \\u hexadecimal character escape");
          }
          break;
        default:
          return Invalid(e, "in string escape code");
      }
    }
  }

  errors::Error ScanLiteral(std::string_view word) {
    for (size_t k = 1; k < word.size(); ++k) {
      if (i_ + k < n_ && p_[i_ + k] == word[k]) continue;
      std::string ctx = "in literal ";
      ctx.append(word);
      ctx.append(" (expecting '");
      ctx.push_back(word[k]);
      ctx.append("')");
      return Invalid(i_ + k < n_ ? p_[i_ + k] : ' ', ctx);
    }
    sink_.Literal(s_.substr(i_, word.size()));
    i_ += word.size();
    return nullptr;
  }

  std::string_view s_;
  const char* p_;
  size_t n_;
  size_t i_ = 0;
  bool first_;
  std::string stack_;  // '{' or '[' per open container
  Sink& sink_;
};

template <class Sink>
errors::Error Scan(std::string_view s, Sink& sink, bool first = false) {
  return Scanner<Sink>(s, sink, first).Run();
}

struct NullSink {
  void BeginObject() {}
  void EndObject() {}
  void BeginArray() {}
  void EndArray() {}
  void Colon() {}
  void Comma() {}
  void Key(std::string_view, bool) {}
  void String(std::string_view, bool) {}
  void Number(std::string_view) {}
  void Literal(std::string_view) {}
  void End(std::string_view) {}
};

// Builds the Value tree.
struct BuildSink {
  Value root;
  std::vector<Value*> open;  // the containers being filled, innermost last
  Value* member = nullptr;   // the slot of the object member whose key was read

  // Where the next value goes.
  Value* Next() {
    if (open.empty()) return &root;
    Value* top = open.back();
    if (top->is_array()) {
      Value::Array& a = top->array();
      a.emplace_back();
      return &a.back();
    }
    return member;
  }
  static std::string Text(std::string_view quoted, bool plain) {
    std::string_view body = quoted.substr(1, quoted.size() - 2);
    if (plain) return std::string(body);
    std::string out;
    Unquote(body, out);
    return out;
  }

  void BeginObject() {
    Value* v = Next();
    *v = Value::MakeObject();
    open.push_back(v);
  }
  void BeginArray() {
    Value* v = Next();
    *v = Value::MakeArray();
    open.push_back(v);
  }
  void EndObject() { open.pop_back(); }
  void EndArray() { open.pop_back(); }
  void Colon() {}
  void Comma() {}
  void Key(std::string_view quoted, bool plain) {
    Value::Object& o = open.back()->object();
    o.emplace_back(Text(quoted, plain), Value());
    member = &o.back().second;
  }
  void String(std::string_view quoted, bool plain) { *Next() = Value(Text(quoted, plain)); }
  void Number(std::string_view text) { *Next() = Value::Number(std::string(text)); }
  void Literal(std::string_view text) {
    Value* v = Next();
    if (text[0] != 'n') *v = Value(text[0] == 't');
  }
  void End(std::string_view) {}
};

// Builds the document down to the top-level container's own members: a
// member (or element) that is an object or an array is kept empty, so what
// lies below never becomes a tree.
struct ShallowSink {
  BuildSink build;
  size_t depth = 0;  // the containers open

  void BeginObject() {
    if (depth++ < 2) build.BeginObject();
  }
  void BeginArray() {
    if (depth++ < 2) build.BeginArray();
  }
  void EndObject() {
    if (--depth < 2) build.EndObject();
  }
  void EndArray() {
    if (--depth < 2) build.EndArray();
  }
  void Colon() {}
  void Comma() {}
  void Key(std::string_view quoted, bool plain) {
    if (depth == 1) build.Key(quoted, plain);
  }
  void String(std::string_view quoted, bool plain) {
    if (depth <= 1) build.String(quoted, plain);
  }
  void Number(std::string_view text) {
    if (depth <= 1) build.Number(text);
  }
  void Literal(std::string_view text) {
    if (depth <= 1) build.Literal(text);
  }
  void End(std::string_view) {}
};

// Copies the document without insignificant white space.
struct CompactSink {
  std::string& out;
  void BeginObject() { out.push_back('{'); }
  void EndObject() { out.push_back('}'); }
  void BeginArray() { out.push_back('['); }
  void EndArray() { out.push_back(']'); }
  void Colon() { out.push_back(':'); }
  void Comma() { out.push_back(','); }
  void Key(std::string_view quoted, bool) { out.append(quoted); }
  void String(std::string_view quoted, bool) { out.append(quoted); }
  void Number(std::string_view text) { out.append(text); }
  void Literal(std::string_view text) { out.append(text); }
  void End(std::string_view) {}
};

// Copies the document with one element or member per line. The line break
// after an opening bracket is held back until something other than the
// closing bracket follows, so empty containers stay [] and {}.
struct IndentSink {
  std::string& out;
  std::string_view prefix;
  std::string_view indent;
  bool pending = false;
  int depth = 0;

  void Newline() {
    out.push_back('\n');
    out.append(prefix);
    for (int i = 0; i < depth; ++i) out.append(indent);
  }
  void Start() {
    if (!pending) return;
    pending = false;
    ++depth;
    Newline();
  }
  void Open(char c) {
    Start();
    out.push_back(c);
    pending = true;
  }
  void Close(char c) {
    if (pending) {
      pending = false;
    } else {
      --depth;
      Newline();
    }
    out.push_back(c);
  }
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Colon() { out.append(": "); }
  void Comma() {
    out.push_back(',');
    Newline();
  }
  void Key(std::string_view quoted, bool) { Scalar(quoted); }
  void String(std::string_view quoted, bool) { Scalar(quoted); }
  void Number(std::string_view text) { Scalar(text); }
  void Literal(std::string_view text) { Scalar(text); }
  void Scalar(std::string_view text) {
    Start();
    out.append(text);
  }
  void End(std::string_view trailing) { out.append(trailing); }
};

}  // namespace

// g++ 12 at -O1 reports the moved-from alternatives of the nested variants
// as maybe-uninitialized once Scan is inlined in these; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
errors::Result<Value> Parse(std::string_view text) {
  BuildSink sink;
  if (auto err = Scan(text, sink); !err.ok()) return err;
  return std::move(sink.root);
}

errors::Result<Value> ParseFirst(std::string_view stream) {
  BuildSink sink;
  if (auto err = Scan(stream, sink, true); !err.ok()) return err;
  return std::move(sink.root);
}

errors::Result<Value> ParseShallow(std::string_view text) {
  ShallowSink sink;
  if (auto err = Scan(text, sink); !err.ok()) return err;
  return std::move(sink.build.root);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool Valid(std::string_view text) {
  NullSink sink;
  return Scan(text, sink).ok();
}

errors::Result<std::string> Indent(std::string_view src, std::string_view prefix, std::string_view indent) {
  std::string out;
  out.reserve(src.size() * 2);
  IndentSink sink{out, prefix, indent};
  if (auto err = Scan(src, sink); !err.ok()) return err;
  return out;
}

errors::Result<std::string> Compact(std::string_view src) {
  std::string out;
  out.reserve(src.size());
  CompactSink sink{out};
  if (auto err = Scan(src, sink); !err.ok()) return err;
  return out;
}

}  // namespace json
