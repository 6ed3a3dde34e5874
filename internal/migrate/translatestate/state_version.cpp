/*
 * Finds an integer version in a JSON stream without building a tree. readStateVersion pushes bytes
 * one by one into a scanner until the first value closes, a syntax error occurs or the stream
 * ends. The scanner hands each byte to string, scalar or structure handling according to the token
 * it is in, and a stack of open brackets tells a top-level member from a nested one. A syntax
 * error stops the scan, whereas a value of the wrong type is only noted, so the rest still gets
 * checked.
 */
#include "internal/migrate/translatestate/state_version.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/text/format.h"

namespace translatestate {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether s is one JSON number literal.
bool validNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n) return false;
  // A leading zero stands alone: for "01" the scan stops at index 1, and the final i == n test
  // rejects it.
  if (s[i] == '0') {
    ++i;
  } else if (isDigit(s[i])) {
    while (i < n && isDigit(s[i])) ++i;
  } else {
    return false;
  }
  if (i < n && s[i] == '.') {
    if (++i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  return i == n;
}

bool foldsToVersion(std::string_view key) {
  static constexpr std::string_view kVersion = "version";
  if (key.size() != kVersion.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] - 'A' + 'a') : key[i];
    if (c != kVersion[i]) return false;
  }
  return true;
}

// Checks the first JSON value byte by byte and keeps the top-level
// version member's value.
class scanner {
 public:
  // False once the value ended or failed; err() tells which.
  bool feed(char c) {
    ++offset_;
    if (tok_ == tok::string) return stringByte(c);
    if (tok_ == tok::number || tok_ == tok::literal) {
      if (isDigit(c) || c == '-' || c == '+' || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        text_ += c;
        return true;
      }
      // The byte that ends a scalar isn't part of it, so it still goes to structure(): in [1,2]
      // the comma first ends the 1 and then separates the elements. After a top-level scalar the
      // scan is over and that byte is ignored.
      if (!endScalar()) return false;
    }
    return structure(c);
  }
  // At the end of the stream.
  void end() {
    if (done_ || !err_.ok()) return;
    // Only a bare top-level scalar can be ended by the end of the stream, since no closing byte
    // has to follow it. With a bracket still open, or no value begun, the input is cut short.
    if ((tok_ == tok::number || tok_ == tok::literal) && stack_.empty()) {
      (void)endScalar();  // done, or failed with its reason
      return;
    }
    err_ = errors::New("unexpected end of JSON input");
  }

  bool done() const { return done_; }
  const errors::Error& err() const { return err_; }
  const errors::Error& typeErr() const { return typeErr_; }
  const std::optional<int64_t>& version() const { return version_; }

 private:
  enum class want { value, valueOrEnd, keyOrEnd, key, colon, commaOrEnd };
  enum class tok { none, string, number, literal };
  enum class kind { other, version, top };  // what the value being read is

  bool fail(std::string what) {
    err_ = text::Errorf("%s at byte offset %d", what, offset_);
    return false;
  }
  bool unexpected(char c, std::string_view context) {
    const auto u = static_cast<unsigned char>(c);
    std::string shown = u >= 0x20 && u < 0x7f ? std::string(1, c) : text::Sprintf("\\x%02x", u);
    return fail(text::Sprintf("invalid character '%s' %s", shown, context));
  }
  void wrongType(std::string_view what) {
    if (typeErr_.ok()) typeErr_ = text::Errorf("cannot decode %s into the state's top-level version", what);
  }

  // What a value starting now is.
  kind valueKind() const {
    // Must be asked before startValue() pushes a bracket: an empty stack then means the outermost
    // value, and depth one a direct member of it.
    if (stack_.empty()) return kind::top;
    if (stack_.size() == 1 && stack_[0] == '{' && versionKey_) return kind::version;
    return kind::other;
  }

  bool afterValue() {
    if (stack_.empty()) {
      // Returning false with err() still clear is how a finished value differs from a failed one.
      done_ = true;
      return false;
    }
    want_ = want::commaOrEnd;
    return true;
  }

  bool structure(char c) {
    if (isSpace(c)) return true;
    switch (want_) {
      case want::value:
      case want::valueOrEnd:
        // An empty array may close at once, but after a comma want_ is plain value, so the ] in
        // [1,] is refused.
        if (c == ']' && want_ == want::valueOrEnd) {
          stack_.pop_back();
          return afterValue();
        }
        return startValue(c);
      case want::keyOrEnd:
        if (c == '}') {
          stack_.pop_back();
          return afterValue();
        }
        [[fallthrough]];
      case want::key:
        if (c != '"') return unexpected(c, "looking for beginning of object key string");
        tok_ = tok::string;
        inKey_ = true;
        text_.clear();
        return true;
      case want::colon:
        if (c != ':') return unexpected(c, "after object key");
        want_ = want::value;
        return true;
      case want::commaOrEnd:
        if (c == ',') {
          want_ = stack_.back() == '{' ? want::key : want::value;
          return true;
        }
        if ((c == '}' && stack_.back() == '{') || (c == ']' && stack_.back() == '[')) {
          stack_.pop_back();
          return afterValue();
        }
        return unexpected(c, stack_.back() == '{' ? "after object key:value pair" : "after array element");
    }
    return true;
  }

  bool startValue(char c) {
    current_ = valueKind();
    if (c == '{' || c == '[') {
      if (current_ == kind::version) wrongType(c == '{' ? "an object" : "an array");
      if (current_ == kind::top && c == '[') wrongType("an array");
      stack_.push_back(c);
      want_ = c == '{' ? want::keyOrEnd : want::valueOrEnd;
      return true;
    }
    text_.assign(1, c);
    if (c == '"') {
      tok_ = tok::string;
      inKey_ = false;
      text_.clear();
      return true;
    }
    if (c == '-' || isDigit(c)) {
      tok_ = tok::number;
      return true;
    }
    if (c >= 'a' && c <= 'z') {
      tok_ = tok::literal;
      return true;
    }
    return unexpected(c, "looking for beginning of value");
  }

  // A number or literal ended.
  bool endScalar() {
    const tok t = tok_;
    tok_ = tok::none;
    if (t == tok::number) {
      if (!validNumber(text_)) return fail(text::Sprintf("invalid number literal %q", text_));
      if (current_ == kind::version) {
        int64_t v = 0;
        auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), v);
        // from_chars stops at the first byte that doesn't fit an integer, so 4.0 and 1e3 leave end
        // short of the text, while 99999999999999999999 is out of range. These are valid JSON
        // numbers, hence type errors and not syntax errors.
        if (ec != std::errc() || end != text_.data() + text_.size()) {
          wrongType("the number " + text_);
        } else {
          version_ = v;
        }
      }
      if (current_ == kind::top) wrongType("a number");
      return afterValue();
    }
    if (text_ != "true" && text_ != "false" && text_ != "null")
      return fail(text::Sprintf("invalid literal %q", text_));
    if (current_ == kind::version) {
      if (text_ == "null") {
        // A null drops the number of an earlier duplicate: version 1 followed by version null
        // gives none.
        version_.reset();
      } else {
        wrongType("a boolean");
      }
    }
    if (current_ == kind::top && text_ != "null") wrongType("a boolean");
    return afterValue();
  }

  bool stringByte(char c) {
    if (hex_ > 0) {
      bool ok = isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!ok) return unexpected(c, "in \\u hexadecimal character escape");
      code_ = code_ * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      // A code outside ASCII can't match a letter of "version", so one placeholder byte is enough
      // and no UTF-8 has to be encoded.
      if (--hex_ == 0 && inKey_) text_ += code_ < 0x80 ? static_cast<char>(code_) : '\x80';
      return true;
    }
    if (escaped_) {
      escaped_ = false;
      static constexpr std::string_view kEscapes = "\"\\/bfnrt";
      if (c == 'u') {
        hex_ = 4;
        code_ = 0;
        return true;
      }
      if (kEscapes.find(c) == std::string_view::npos) return unexpected(c, "in string escape code");
      if (inKey_) text_ += c == '"' || c == '\\' || c == '/' ? c : '\x01';
      return true;
    }
    if (c == '\\') {
      escaped_ = true;
      return true;
    }
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return unexpected(c, "in string literal");
    if (c != '"') {
      // Only key text is kept. String values are checked and dropped, so a long one takes no
      // memory.
      if (inKey_) text_ += c;
      return true;
    }
    tok_ = tok::none;
    if (inKey_) {
      // Nested keys leave the flag alone, and valueKind() ignores it at greater depth; the next
      // top-level key sets it afresh.
      if (stack_.size() == 1) versionKey_ = foldsToVersion(text_);
      want_ = want::colon;
      return true;
    }
    if (current_ == kind::version) wrongType("a string");
    if (current_ == kind::top) wrongType("a string");
    return afterValue();
  }

  std::vector<char> stack_;
  want want_ = want::value;
  tok tok_ = tok::none;
  kind current_ = kind::other;
  std::string text_;
  bool inKey_ = false, versionKey_ = false, escaped_ = false;
  int hex_ = 0;
  unsigned code_ = 0;
  int64_t offset_ = 0;
  bool done_ = false;
  errors::Error err_, typeErr_;
  std::optional<int64_t> version_;
};

}  // namespace

errors::Result<std::optional<int64_t>> readStateVersion(io::Reader& r) {
  scanner s;
  char buf[64 * 1024];
  bool going = true;
  while (going) {
    auto res = r.Read(buf, sizeof buf);
    // Bytes are fed before the read's error is looked at, so those that arrive together with the
    // end of the stream still count.
    for (size_t i = 0; i < res.n && going; ++i) going = s.feed(buf[i]);
    if (!going) break;
    if (!res.err.ok()) {
      if (!errors::Is(res.err, errors::ErrEOF)) return res.err;
      s.end();
      break;
    }
  }
  // The syntax error goes first: a mismatch noted earlier in the stream must not hide that the
  // JSON itself is broken.
  if (!s.err().ok()) return s.err();
  if (!s.typeErr().ok()) return s.typeErr();
  return s.version();
}

}  // namespace translatestate
