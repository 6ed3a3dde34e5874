/*
 * Gives tokens their printable names and their values. Token::Value picks a conversion by Type:
 * numbers go through ParseInt or ParseFloat, strings through the strconv package in its native or
 * JSON form, and heredocs through unindentHeredoc. Conversions work on the raw token text and
 * report malformed text as an error, so a token that scanned with a problem can still fail here.
 * Names and the type groups both depend on the numeric order of Type.
 */
#include "lib/vexl1/vexl/token/token.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "lib/vexl1/vexl/strconv/strconv.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace vexl1::token {

std::string Pos::String() const {
  if (!IsValid()) return Filename.empty() ? "-" : Filename;
  std::string s = Filename.empty() ? std::string() : Filename + ":";
  return s + std::to_string(Line) + ":" + std::to_string(Column);
}

namespace {

// Indexed by the numeric value of Type, so the order must match the enum. Empty entries are codes
// without a name; typeName prints them like out-of-range codes, for example "token(3)".
constexpr std::array<std::string_view, 23> kNames = {
    "ILLEGAL", "EOF", "COMMENT", "", "IDENT", "", "NUMBER", "FLOAT", "BOOL", "STRING", "HEREDOC", "", "",
    "", "LBRACK", "LBRACE", "COMMA", "PERIOD", "RBRACK", "RBRACE", "ASSIGN", "ADD", "SUB"};

bool between(Type t, int lo, int hi) { return static_cast<int>(t) >= lo && static_cast<int>(t) <= hi; }

errors::Error rangeError(std::string_view text) { return text::Errorf("parsing %q: value out of range", text); }
errors::Error syntaxError(std::string_view text) { return text::Errorf("parsing %q: invalid syntax", text); }

}  // namespace

// Takes off the sign, then the prefix that selects the base: "0x1F" is 31, "017" is 15, and a
// single "0" stays decimal. A bare "-" or "0x" leaves nothing and is a syntax error.
errors::Result<int64_t> ParseInt(std::string_view text) {
  std::string_view s = text;
  bool neg = !s.empty() && s.front() == '-';
  if (neg) s.remove_prefix(1);
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return syntaxError(text);
  // Read unsigned so that the magnitude 2^63 fits, which only a negative number may have. It also
  // makes from_chars refuse a second minus.
  uint64_t mag = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  // Checked before the range: from_chars moves past all matching digits even on overflow, so a
  // stray character makes a syntax error whatever the size. In "08" the 8 stops the octal read
  // here.
  if (end != s.data() + s.size()) return syntaxError(text);
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (ec == std::errc::result_out_of_range || mag > kMax + (neg ? 1 : 0)) return rangeError(text);
  if (ec != std::errc()) return syntaxError(text);
  if (!neg) return static_cast<int64_t>(mag);
  // The magnitude 2^63 has no positive int64_t to negate, hence the separate branch.
  return mag == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
}

namespace {

// Whether a decimal mantissa with exponent that the reader found out of
// range is too small (rather than too large): its decimal magnitude, the
// exponent plus the digits before the point counted from the first nonzero
// digit, is below zero.
bool underflows(std::string_view s) {
  int64_t digitsBefore = 0, leadingZerosAfter = 0;
  bool seenNonzero = false, afterPoint = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      afterPoint = true;
    } else if (!seenNonzero && s[i] == '0') {
      if (afterPoint) ++leadingZerosAfter;
    } else {
      seenNonzero = true;
      if (!afterPoint) ++digitsBefore;
    }
  }
  int64_t exp = 0;
  bool negExp = false;
  if (i < s.size()) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negExp = s[i++] == '-';
    // The cap at 2^40 keeps a very long exponent from overflowing; the sign of the result is
    // settled long before that.
    for (; i < s.size(); ++i) exp = std::min<int64_t>(exp * 10 + (s[i] - '0'), int64_t{1} << 40);
  }
  if (negExp) exp = -exp;
  // This is the power of ten of the first nonzero digit: "123e400" gives 400 + 3 - 1 = 402, too
  // large, and "0.001e-400" gives -400 - 2 - 1 = -403, too small.
  int64_t magnitude = exp + (digitsBefore > 0 ? digitsBefore - 1 : -leadingZerosAfter - 1);
  return magnitude < 0;
}

}  // namespace

errors::Result<double> ParseFloat(std::string_view text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // Text such as "1e}", which the scanner can deliver as a FLOAT, stops at the e and ends here.
  if (end != text.data() + text.size()) return syntaxError(text);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports both directions with the same code and leaves v alone, so underflows
    // decides: too large is an error, too small becomes a zero that keeps the sign.
    if (!underflows(text)) return rangeError(text);
    return !text.empty() && text.front() == '-' ? -0.0 : 0.0;
  }
  if (ec != std::errc()) return syntaxError(text);
  return v;
}

std::string typeName(int code, std::span<const std::string_view> names) {
  if (code >= 0 && code < static_cast<int>(names.size()) && !names[static_cast<size_t>(code)].empty()) {
    return std::string(names[static_cast<size_t>(code)]);
  }
  return "token(" + std::to_string(code) + ")";
}

std::string String(Type t) { return typeName(static_cast<int>(t), kNames); }

// These ranges rely on the enum values. They overlap: the literals, 6 to 10, also pass as
// identifiers, so test IsLiteral first when the difference matters.
bool IsIdentifier(Type t) { return between(t, 4, 11); }
bool IsLiteral(Type t) { return between(t, 6, 10); }
bool IsOperator(Type t) { return between(t, 14, 22); }

// The token:: qualifier is needed, since the member String hides the free function.
std::string Token::String() const { return Pos.String() + " " + token::String(Type) + " " + Text; }

errors::Result<TokenValue> Token::Value() const {
  switch (Type) {
    case Type::Ident:
      return TokenValue(Text);
    case Type::Number: {
      auto n = ParseInt(Text);
      if (!n.ok()) return n.error();
      return TokenValue(*n);
    }
    case Type::Float: {
      auto f = ParseFloat(Text);
      if (!f.ok()) return f.error();
      return TokenValue(*f);
    }
    case Type::Bool:
      if (Text == "true") return TokenValue(true);
      if (Text == "false") return TokenValue(false);
      return errors::New("unknown bool value: " + Text);
    case Type::String: {
      if (Text.empty()) return TokenValue(std::string());  // a JSON null
      auto s = JSON ? strconv::UnquoteStandard(Text) : strconv::Unquote(Text);
      if (!s.ok()) return text::Errorf("unquote %s err: %s", Text, s.error());
      return TokenValue(std::move(s).value());
    }
    case Type::Heredoc: {
      auto s = unindentHeredoc(Text);
      if (!s.ok()) return s.error();
      return TokenValue(std::move(s).value());
    }
    default:
      return text::Errorf("unimplemented Value for type: %s", token::String(Type));
  }
}

// Cuts the body out by length alone, without comparing anchors. In "<<EOF\nx\nEOF\n" the first
// newline is at i = 5 and n is 12; the closing "EOF\n" takes i - 1 = 4 bytes, so the body ends at
// n - i + 1 = 8 and is "x\n".
errors::Result<std::string> unindentHeredoc(std::string_view heredoc) {
  size_t i = heredoc.find('\n');
  if (i == std::string_view::npos) return errors::New("heredoc doesn't contain newline");
  const size_t n = heredoc.size();
  // The slices assume a closing line of whitespace, the anchor and a
  // newline; each is clamped to the text, so a token that breaks the
  // assumption gives a short value instead of a read outside it.
  auto slice = [&](size_t end) {
    // Since i is below n, from never exceeds n, which std::clamp needs for its bounds.
    size_t from = std::min(i + 1, n);
    end = std::clamp(end, from, n);
    return heredoc.substr(from, end - from);
  };
  const bool indented = heredoc.size() > 2 && heredoc[2] == '-';
  if (!indented) return std::string(slice(n - i + 1));

  // The dash makes the opening line one longer, so the end shifts by one. For "<<-EOT\n    hi\n
  // EOT\n" the slice is "    hi\n  ", whose last piece is the closing line's indentation.
  std::string_view body = slice(n - i + 2);
  const std::vector<std::string_view> lines = strings::Split(body, '\n');
  const std::string_view indent = lines.back();
  bool all = true;
  // One line without the full indentation, even a blank one, turns unindenting off for the whole
  // body.
  for (auto line : lines) all = all && line.starts_with(indent);
  if (!all) {
    // The indentation cannot be empty here, as every line starts with an empty one. Ending one
    // byte earlier therefore drops only indentation, and the trim removes the rest.
    return std::string(strings::TrimRight(slice(n - i + 1), " \t"));
  }
  std::string out;
  out.reserve(body.size());
  // Leaves out the last piece, which is only the indentation: the example above gives "  hi\n".
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    out.append(lines[k].substr(indent.size()));
    out.push_back('\n');
  }
  return out;
}

}  // namespace vexl1::token
