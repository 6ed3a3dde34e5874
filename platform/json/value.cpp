/*
 * Implements a JSON value that keeps its numbers as text: constructors turn integers and doubles
 * into literals, and the numeric as_ methods parse that text again on each call, so a malformed
 * literal shows up at conversion and not when it is stored. The variant v_ holds the current kind.
 * Const accessors answer a wrong kind with an empty result or an error, while the mutable array
 * and object, and set and push_back built on them, first replace the value with an empty
 * container. Where keys repeat, the last member counts in find, set and SortedObject.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/json/detail.h"
#include "platform/json/json.h"
#include "platform/strings/strings.h"
#include "platform/unicode/utf8.h"

namespace json {

namespace {

template <class Int>
std::string IntText(Int n) {
  // The longest 64-bit integer text is 20 characters, sign included, so to_chars cannot run out of
  // room and its error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

// The shortest text that reads back as d, in fixed notation for exponents
// from -6 to 20 and in 'e' notation otherwise (1e+21, 1e-7).
std::string DoubleText(double d) {
  // Zero is settled here because the d < 0 test below is false for negative zero and would lose
  // its sign.
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  // Shortest digits in scientific form, e.g. "-1.2345e-07".
  char sci[32];
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view s(sci, static_cast<size_t>(r.ptr - sci));
  size_t epos = s.find('e');
  int exp = 0;
  // from_chars refuses a leading plus, so it is stepped over, while a minus is left in place to be
  // parsed.
  std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
  double a = std::fabs(d);
  std::string out;
  if (a < 1e-6 || a >= 1e21) {
    // Drop the leading zero of a one-digit negative exponent: e-07 -> e-7.
    out.assign(s);
    size_t n = out.size();
    // Exponents of two or more significant digits, such as e-10 or e-100, do not match this test
    // and stay whole.
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out[n - 2] = out[n - 1];
      out.pop_back();
    }
    return out;
  }
  // Collect the significant digits without sign and point.
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (d < 0) out.push_back('-');
  const int n = static_cast<int>(digits.size());
  // The digits are laid out around the point by exponent. 1234.5 has digits 12345 and exp 3, so
  // four go before the point. 100 has the single digit 1 and exp 2, so two zeros are appended and
  // no point is written.
  if (exp >= 0) {
    if (n <= exp + 1) {
      out.append(digits);
      out.append(static_cast<size_t>(exp + 1 - n), '0');
    } else {
      out.append(digits, 0, static_cast<size_t>(exp + 1));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(exp + 1));
    }
  } else {
    // For 0.00012 the digits are 12 and exp is -4, which puts three zeros between the point and
    // the digits.
    out.append("0.");
    out.append(static_cast<size_t>(-exp - 1), '0');
    out.append(digits);
  }
  return out;
}

errors::Error NotNumber() { return errors::New("json: value is not a number"); }

// The text goes through DisplayQuote, so control bytes and broken UTF-8 in a bad literal appear as
// escapes in the message.
errors::Error ParseError(const char* fn, const std::string& text, const char* what) {
  return errors::New(std::string("strconv.") + fn + ": parsing " + detail::DisplayQuote(text) + ": " + what);
}

template <class Int>
errors::Result<Int> ParseInt(const std::string& text, const char* fn) {
  // The whole text must be one integer. "1.5" and "1e3" stop early and are invalid syntax, as are
  // an empty text and "-1" for an unsigned type.
  Int n{};
  auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  // On overflow from_chars still moves ptr past the digits, so a range error is reported just for
  // a text that is digits to its end; with trailing characters it is a syntax error.
  if (r.ec == std::errc::result_out_of_range && r.ptr == text.data() + text.size())
    return ParseError(fn, text, "value out of range");
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return ParseError(fn, text, "invalid syntax");
  return n;
}

// Whether a decimal literal that does not fit a double is too large (rather
// than too small): the position of its first significant digit.
bool Overflows(std::string_view s) {
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  // "1e400" gives 1 + 400 = 401, too large. "0.001e-400" counts two zeros after the point, so -2 -
  // 400 = -402, too small.
  long mag = 0;  // decimal exponent of the leading digit, plus one
  bool seen = false, point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (!seen && c != '0') seen = true;
      if (!point && seen) ++mag;
      if (point && !seen) --mag;
    } else {
      break;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // strtol needs a terminated string, hence the copy. It saturates on huge exponents, and the
    // clamp keeps the addition to mag from overflowing.
    long e = std::strtol(std::string(s.substr(i + 1)).c_str(), nullptr, 10);
    mag += std::clamp(e, -1000000000L, 1000000000L);
  }
  return mag > 0;
}

}  // namespace

// Integers are written straight to text without passing through double, so values above 2^53 keep
// every digit.
Value::Value(int n) : v_(std::in_place_index<2>, Num{IntText(n)}) {}
Value::Value(long n) : v_(std::in_place_index<2>, Num{IntText(n)}) {}
Value::Value(long long n) : v_(std::in_place_index<2>, Num{IntText(n)}) {}
Value::Value(unsigned n) : v_(std::in_place_index<2>, Num{IntText(n)}) {}
Value::Value(unsigned long n) : v_(std::in_place_index<2>, Num{IntText(n)}) {}
Value::Value(unsigned long long n) : v_(std::in_place_index<2>, Num{IntText(n)}) {}

Value::Value(double d) {
  // NaN and the infinities have no JSON literal; the nonfinite flag tells as_double to map these
  // texts back itself instead of parsing them.
  if (std::isnan(d)) {
    v_.emplace<2>(Num{"NaN", true});
  } else if (std::isinf(d)) {
    v_.emplace<2>(Num{d > 0 ? "+Inf" : "-Inf", true});
  } else {
    v_.emplace<2>(Num{DoubleText(d)});
  }
}

Value Value::Number(std::string literal) {
  Value v;
  // The literal is stored as given, without a syntax check.
  v.v_.emplace<2>(Num{std::move(literal)});
  return v;
}

const std::string& Value::as_string() const {
  // A static empty string lets the method return a reference for a wrong kind; the caller cannot
  // tell that case from a string that is really empty.
  static const std::string empty;
  return is_string() ? std::get<3>(v_) : empty;
}

const std::string& Value::number_text() const {
  static const std::string empty;
  return is_number() ? std::get<2>(v_).text : empty;
}

errors::Result<int64_t> Value::as_int64() const {
  if (!is_number()) return NotNumber();
  return ParseInt<int64_t>(std::get<2>(v_).text, "ParseInt");
}

errors::Result<uint64_t> Value::as_uint64() const {
  if (!is_number()) return NotNumber();
  return ParseInt<uint64_t>(std::get<2>(v_).text, "ParseUint");
}

errors::Result<double> Value::as_double() const {
  if (!is_number()) return NotNumber();
  const Num& num = std::get<2>(v_);
  if (num.nonfinite) {
    if (num.text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    // The text is "+Inf" or "-Inf" here, so its first character decides the sign.
    return num.text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  const std::string& t = num.text;
  double d = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  // Syntax is judged before range, because an out-of-range result also sets ptr and trailing
  // characters must still be refused.
  if (r.ptr != t.data() + t.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
    return ParseError("ParseFloat", t, "invalid syntax");
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow with the same code, so the literal itself is
    // examined to tell them apart.
    if (Overflows(t)) return ParseError("ParseFloat", t, "value out of range");
    return t[0] == '-' ? -0.0 : 0.0;  // too small: rounds to zero
  }
  return d;
}

Value::Array& Value::array() {
  // A value of another kind is discarded here, so calling this on a non-const value can change it
  // even when the caller means to read.
  if (!is_array()) v_.emplace<4>();
  return std::get<4>(v_);
}

const Value::Array& Value::array() const {
  static const Array empty;
  return is_array() ? std::get<4>(v_) : empty;
}

Value::Object& Value::object() {
  if (!is_object()) v_.emplace<5>();
  return std::get<5>(v_);
}

const Value::Object& Value::object() const {
  static const Object empty;
  return is_object() ? std::get<5>(v_) : empty;
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = std::get<5>(v_);
  // The search runs backwards so that the last of several equal keys is found.
  for (auto it = o.rbegin(); it != o.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

// The cast is valid because this overload runs on a non-const value, so the member found is not
// const either.
Value* Value::find(std::string_view key) { return const_cast<Value*>(std::as_const(*this).find(key)); }

Value& Value::set(std::string key, Value v) {
  // object() comes first: it turns another kind into an empty object, so find and the append below
  // work on the same member list.
  Object& o = object();
  if (Value* old = find(key)) {
    *old = std::move(v);
    return *old;
  }
  o.emplace_back(std::move(key), std::move(v));
  return o.back().second;
}

void Value::push_back(Value v) { array().push_back(std::move(v)); }

size_t Value::size() const {
  // Strings and other scalars count as 0, not as their length.
  if (is_array()) return std::get<4>(v_).size();
  if (is_object()) return std::get<5>(v_).size();
  return 0;
}

bool operator==(const Value& a, const Value& b) {
  // Once the kinds match, the accessors below cannot fall back to their empty results.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Value::Kind::Number:
      // Numbers compare by their text, so 1 and 1.0 differ, and two NaN values are equal.
      return a.number_text() == b.number_text();
    case Value::Kind::String:
      return a.as_string() == b.as_string();
    case Value::Kind::Array:
      return a.array() == b.array();
    case Value::Kind::Object:
      // Members are compared in sequence, so the same members in another order are unequal; pass
      // both through SortedObject to ignore order.
      return a.object() == b.object();
  }
  return false;
}

const char* KindName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Number: return "number";
    case Value::Kind::String: return "string";
    case Value::Kind::Array: return "array";
    case Value::Kind::Object: return "object";
  }
  return "value";  // not reached: every kind is named above
}

Value SortedObject(Value::Object members) {
  // The sort must be stable: equal keys keep their input order, which makes the last of a run the
  // last one given.
  std::stable_sort(members.begin(), members.end(),
                   [](const Value::Member& x, const Value::Member& y) { return x.first < y.first; });
  // Of each run of equal keys keep the last member.
  size_t out = 0;
  // Compacts in place, with out never ahead of i. Members b:1, a:2, b:3 sort to a:2, b:1, b:3; the
  // third overwrites the value in slot 1, leaving a:2, b:3.
  for (size_t i = 0; i < members.size(); ++i) {
    if (out > 0 && members[out - 1].first == members[i].first) {
      members[out - 1].second = std::move(members[i].second);
    } else {
      // The test avoids moving a member onto itself, which could empty it.
      if (out != i) members[out] = std::move(members[i]);
      ++out;
    }
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(out), members.end());
  return Value(std::move(members));
}

namespace detail {

std::string DisplayQuote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto d = unicode::DecodeRune(s.substr(i));
    unicode::Rune r = d.rune;
    // Size 1 marks a byte that is not valid UTF-8. A properly encoded U+FFFD is three bytes long
    // and is handled as an ordinary rune below.
    if (r == unicode::RuneError && d.size == 1) {
      auto b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += strings::HexDigit(b >> 4);
      out += strings::HexDigit(b & 0xF);
      ++i;
      continue;
    }
    i += d.size;
    // Both characters are printable, so they must be caught before the IsPrint branch.
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (unicode::IsPrint(r)) {
      unicode::AppendRune(out, r);
    } else if (r == '\a') {
      out += "\\a";
    } else if (r == '\b') {
      out += "\\b";
    } else if (r == '\f') {
      out += "\\f";
    } else if (r == '\n') {
      out += "\\n";
    } else if (r == '\r') {
      out += "\\r";
    } else if (r == '\t') {
      out += "\\t";
    } else if (r == '\v') {
      out += "\\v";
    } else if (r < ' ' || r == 0x7F) {
      out += "\\x";
      out += strings::HexDigit(r >> 4);
      out += strings::HexDigit(r & 0xF);
    } else {
      // Other unprintable runes get four hex digits, or eight from 0x10000 up, highest digit
      // first: four digits use shifts 12, 8, 4 and 0.
      int digits = r < 0x10000 ? 4 : 8;
      out += r < 0x10000 ? "\\u" : "\\U";
      for (int sh = (digits - 1) * 4; sh >= 0; sh -= 4) out += strings::HexDigit((r >> sh) & 0xF);
    }
  }
  out += '"';
  return out;
}

}  // namespace detail
}  // namespace json
