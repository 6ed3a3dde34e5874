/*
 * Printf-style formatting over a span of typed arguments. AppendFormat scans the format, fills a
 * Spec for each directive and passes it with the next argument to FormatArg, which chooses by the
 * argument's kind; the text then goes through pad for the width. Mistakes in a format do not fail
 * the call: they show up in the output as "%!" notes. ErrorfArgs formats in the same way and then
 * walks the format again to find the error to wrap, so both scans must count arguments alike.
 */
#include "platform/text/format.h"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/unicode/utf8.h"

namespace text {

namespace detail {
std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter. When it fails the
  // mangled name is returned instead.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}
}  // namespace detail

// The null checks on tname_ matter because a std::string cannot be made from a null pointer.
// FormatArg compares the name of a nil with "string" to choose its text.
std::string Arg::TypeName() const {
  switch (kind_) {
    case Kind::Nil:
      if (err_) return "<nil>";
      return tname_ ? tname_ : "<nil>";
    case Kind::Error:
      return err_->TypeName();
    case Kind::Custom:
      return tname_fn_(custom_);
    default:
      return tname_ ? tname_ : "?";
  }
}

namespace {

constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Writes exactly the given number of digits, highest first: 7 with two digits gives "07". Bits
// above them are lost, so callers choose a count that fits.
void appendHex(std::string& out, uint64_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHexLower[(v >> (i * 4)) & 0xF]);
}

// Pads s to the spec's width.
void pad(std::string& out, std::string_view s, const Spec& spec, bool allow_zero = false) {
  int w = spec.width;
  // Width counts runes and not bytes, so text with accents lines up with plain text.
  size_t len = unicode::RuneCount(s);
  if (w < 0 || static_cast<size_t>(w) <= len) {
    out.append(s);
    return;
  }
  size_t fill = static_cast<size_t>(w) - len;
  // Tested before zero, so left alignment wins even when a negative "*" width set minus after the
  // flags were read.
  if (spec.minus) {
    out.append(s);
    out.append(fill, ' ');
  } else if (spec.zero && allow_zero) {
    // Zeros go after a sign or a base prefix.
    size_t lead = 0;
    // Zeros must not come before a sign or base prefix: "-42" in width 6 becomes "-00042", and
    // "0x2a" in width 8 becomes "0x00002a".
    if (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) lead = 1;
    if (s.size() >= lead + 2 && s[lead] == '0' && (s[lead + 1] == 'x' || s[lead + 1] == 'X' || s[lead + 1] == 'b' || s[lead + 1] == 'o'))
      lead += 2;
    out.append(s.substr(0, lead));
    out.append(fill, '0');
    out.append(s.substr(lead));
  } else {
    out.append(fill, ' ');
    out.append(s);
  }
}

// Takes sign and magnitude apart so that the full unsigned range fits. Precision is a minimum
// number of digits: -42 with precision 5 gives "-00042". The sign goes before the prefix, the
// order pad expects.
std::string integerText(bool negative, uint64_t mag, const Spec& spec) {
  int base = 10;
  const char* digits = kHexLower;
  std::string prefix;
  switch (spec.verb) {
    case 'x': base = 16; if (spec.sharp) prefix = "0x"; break;
    case 'X': base = 16; digits = kHexUpper; if (spec.sharp) prefix = "0X"; break;
    case 'o': base = 8; if (spec.sharp) prefix = "0"; break;
    case 'O': base = 8; prefix = "0o"; break;
    case 'b': base = 2; if (spec.sharp) prefix = "0b"; break;
    default: break;
  }
  // Large enough for the 64 binary digits of the largest value. The digits are collected lowest
  // first and copied out in reverse.
  char buf[72];
  int n = 0;
  // The loop below yields nothing for zero, so its one digit is written here.
  if (mag == 0) buf[n++] = '0';
  while (mag) {
    buf[n++] = digits[mag % base];
    mag /= base;
  }
  std::string body;
  while (static_cast<int>(body.size()) + n < spec.precision) body.push_back('0');
  for (int i = n - 1; i >= 0; --i) body.push_back(buf[i]);
  // Zero with an explicit precision of 0 prints no digits at all.
  if (spec.precision == 0 && body == "0") body.clear();
  std::string sign;
  if (negative) sign = "-";
  else if (spec.plus) sign = "+";
  else if (spec.space) sign = " ";
  return sign + prefix + body;
}

void badVerb(std::string& out, const Spec& spec, const Arg& arg);

std::string formatFloatSpec(double v, const Spec& spec) {
  char verb = spec.verb;
  // A plain "%v" becomes "g", which gives the shortest digits when no precision is set.
  if (verb == 'v') verb = 'g';
  std::string s;
  if (std::isnan(v)) {
    s = "NaN";
  } else if (std::isinf(v)) {
    s = v > 0 ? (spec.plus ? "+Inf" : "Inf") : "-Inf";
    // Returns before the sign rules below, since the plus sign is already settled for infinities.
    return s;
  } else {
    s = FormatFloat(v, verb, spec.precision);
    if (spec.sharp && s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += '.';
  }
  if (spec.plus && !s.empty() && s[0] != '-' && s != "NaN") s = "+" + s;
  else if (spec.space && !s.empty() && s[0] != '-' && s != "NaN") s = " " + s;
  return s;
}

std::string truncateRunes(std::string_view s, int precision) {
  if (precision < 0) return std::string(s);
  size_t i = 0;
  int n = 0;
  while (i < s.size() && n < precision) {
    // Advances by at least one byte, so the loop ends whatever size is reported. Precision 2 on
    // "äbc" keeps "äb", which is three bytes.
    i += std::max<size_t>(1, unicode::DecodeRune(s.substr(i)).size);
    ++n;
  }
  return std::string(s.substr(0, i));
}

void formatString(std::string& out, const Spec& spec, std::string_view s, const Arg& arg) {
  switch (spec.verb) {
    case 'v':
    case 's':
      pad(out, truncateRunes(s, spec.precision), spec);
      return;
    case 'q': {
      std::string q;
      // The text is cut before it is quoted, so precision counts source runes and a cut cannot
      // split an escape. The width then covers the quotes and escapes too.
      AppendQuoted(q, truncateRunes(s, spec.precision), spec.plus);
      pad(out, q, spec);
      return;
    }
    case 'x':
    case 'X': {
      std::string h;
      const char* digits = spec.verb == 'x' ? kHexLower : kHexUpper;
      // The bytes must be unsigned here: a negative char would index outside the digit table.
      for (unsigned char c : s) {
        h.push_back(digits[c >> 4]);
        h.push_back(digits[c & 0xF]);
      }
      pad(out, h, spec);
      return;
    }
    default:
      badVerb(out, spec, arg);
  }
}

// Appends a note naming the verb, the argument's type and its value, so a wrong verb loses no
// information.
void badVerb(std::string& out, const Spec& spec, const Arg& arg) {
  out += "%!";
  out.push_back(spec.verb);
  out += '(';
  if (arg.kind() == Arg::Kind::Nil) {
    out += "<nil>";
  } else {
    out += arg.TypeName();
    out += '=';
    // A fresh Spec drops the caller's verb, width and flags. Its default verb has to be one that
    // the argument's kind accepts, or FormatArg and badVerb would call each other without end.
    Spec v;
    FormatArg(out, v, arg);
  }
  out += ')';
}

}  // namespace

// A negative precision means none was given: "g" and "e" then use the shortest digits that read
// back as the same value, and the fixed form uses six decimals. Infinities and NaN return first,
// as they have no digits or exponent to work on.
std::string FormatFloat(double v, char fmt, int precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[512];
  std::to_chars_result r;
  if (fmt == 'g' || fmt == 'G') {
    if (precision < 0) {
      // Shortest digits; exponent form when the exponent is < -4 or >= 6.
      char sci[64];
      // The scientific form is made first only to learn the decimal exponent. 123456 gives 5 and
      // is written again as "123456"; 1000000 gives 6 and becomes "1e+06"; 0.00001 gives -5 and
      // becomes "1e-05".
      auto rs = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
      std::string_view sv(sci, rs.ptr - sci);
      auto epos = sv.find('e');
      // The copy into a string gives atoi the terminating zero that a view lacks.
      int exp = std::atoi(std::string(sv.substr(epos + 1)).c_str());
      if (exp < -4 || exp >= 6) {
        std::string mant(sv.substr(0, epos));
        std::string out = mant;
        out += fmt == 'G' ? 'E' : 'e';
        out += exp < 0 ? '-' : '+';
        int ae = std::abs(exp);
        if (ae < 10) out += '0';
        out += std::to_string(ae);
        return out;
      }
      r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
      return std::string(buf, r.ptr);
    }
    // The general form needs at least one significant digit, so 0 is raised to 1.
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision == 0 ? 1 : precision);
  } else if (fmt == 'e' || fmt == 'E') {
    if (precision < 0) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    else r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision < 0 ? 6 : precision);
  }
  std::string out(buf, r.ptr);
  // Exponents have at least two digits, as in "1e+06".
  auto epos = out.find_first_of("eE");
  if (epos != std::string::npos) {
    std::string mant = out.substr(0, epos);
    std::string e = out.substr(epos + 1);
    char sign = '+';
    // The sign is split off so that zeros are added or removed between it and the digits.
    if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
      sign = e[0];
      e = e.substr(1);
    }
    while (e.size() > 2 && e[0] == '0') e.erase(0, 1);
    if (e.size() < 2) e = "0" + e;
    // to_chars writes a lower-case "e", so the upper-case verbs get their letter here: 1500 with
    // 'E' and precision 1 goes from "1.5e+03" to "1.5E+03".
    out = mant + ((fmt == 'E' || fmt == 'G') ? 'E' : 'e') + sign + e;
  }
  return out;
}

void AppendQuoted(std::string& out, std::string_view s, bool ascii_only) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    unicode::Rune r;
    size_t width;
    if (c < 0x80) {
      r = c;
      width = 1;
    } else {
      auto d = unicode::DecodeRune(s.substr(i));
      r = d.rune;
      width = d.size;
      // A width of 1 marks a byte that is not valid UTF-8. A real U+FFFD in the text takes three
      // bytes and is treated as an ordinary rune. Escaping the raw byte keeps its value visible.
      if (r == unicode::RuneError && width == 1) {
        out += "\\x";
        appendHex(out, c, 2);
        ++i;
        continue;
      }
    }
    i += width;
    // Comes before the printable test, which would copy both characters unescaped and so end the
    // quoted text early or start a false escape.
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
      continue;
    }
    if (ascii_only ? (r < 0x80 && unicode::IsPrint(r)) : unicode::IsPrint(r)) {
      unicode::AppendRune(out, r);
      continue;
    }
    // The continue in each case goes on with the outer while loop, past the numeric escapes below.
    switch (r) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    // The escape grows with the rune: two digits for control characters, four below 0x10000 and
    // eight above, so U+1F600 becomes "\U0001f600".
    if (r < ' ' || r == 0x7F) {
      out += "\\x";
      appendHex(out, r, 2);
    } else if (r < 0x10000) {
      out += "\\u";
      appendHex(out, r, 4);
    } else {
      out += "\\U";
      appendHex(out, r, 8);
    }
  }
  out.push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(out, s);
  return out;
}

// Reuses Quote, removes its double quotes and then swaps the quote rules: a double quote needs no
// backslash between single quotes, while a single quote does.
std::string QuoteRune(char32_t r) {
  std::string body = Quote(unicode::EncodeRune(r));
  body = body.substr(1, body.size() - 2);
  if (body == "\\\"") body = "\"";
  if (body == "'") body = "\\'";
  return "'" + body + "'";
}

// Chooses by kind first and by verb second; a verb the kind does not know goes to badVerb. 'T' is
// handled before that because it asks only for the type and fits every kind, nil included.
void FormatArg(std::string& out, const Spec& spec, const Arg& arg) {
  if (spec.verb == 'T') {
    pad(out, arg.TypeName(), spec);
    return;
  }
  switch (arg.kind()) {
    case Arg::Kind::Nil:
      if (spec.verb == 'v' || spec.verb == 's' || spec.verb == 'w') {
        pad(out, arg.TypeName() == "string" ? "%!s(<nil>)" : "<nil>", spec);
      } else {
        badVerb(out, spec, arg);
      }
      return;
    case Arg::Kind::Bool:
      if (spec.verb == 'v' || spec.verb == 't') pad(out, arg.boolean() ? "true" : "false", spec);
      else badVerb(out, spec, arg);
      return;
    case Arg::Kind::Int:
    case Arg::Kind::Uint: {
      bool neg = arg.kind() == Arg::Kind::Int && arg.int_value() < 0;
      // Negating in unsigned arithmetic gives the lowest int64 its magnitude of 2^63, where
      // negating the signed value would overflow.
      uint64_t mag = arg.kind() == Arg::Kind::Int
                         ? (neg ? ~static_cast<uint64_t>(arg.int_value()) + 1 : static_cast<uint64_t>(arg.int_value()))
                         : arg.uint_value();
      switch (spec.verb) {
        case 'v': case 'd': case 'x': case 'X': case 'o': case 'O': case 'b':
          // An explicit precision already sets the number of digits, so the zero flag then has no
          // effect: 5 with "%08.3d" is "005" after five spaces.
          pad(out, integerText(neg, mag, spec), spec, spec.precision < 0);
          return;
        case 'c':
          pad(out, unicode::EncodeRune(static_cast<char32_t>(mag)), spec);
          return;
        case 'q':
          pad(out, QuoteRune(static_cast<char32_t>(mag)), spec);
          return;
        case 'U': {
          std::string u = "U+";
          std::string h;
          uint64_t m = mag;
          // The body runs once even for 0, and short values are filled to four digits: 0x41 prints
          // "U+0041".
          do {
            h.insert(h.begin(), kHexUpper[m & 0xF]);
            m >>= 4;
          } while (m);
          while (h.size() < 4) h.insert(h.begin(), '0');
          pad(out, u + h, spec);
          return;
        }
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
          Spec s = spec;
          // Float verbs accept integers by converting them, so 3 with "%f" prints "3.000000".
          double d = arg.kind() == Arg::Kind::Int ? static_cast<double>(arg.int_value()) : static_cast<double>(arg.uint_value());
          pad(out, formatFloatSpec(d, s), s, true);
          return;
        }
        default:
          badVerb(out, spec, arg);
          return;
      }
    }
    case Arg::Kind::Float:
      switch (spec.verb) {
        case 'v': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
          pad(out, formatFloatSpec(arg.float_value(), spec), spec, true);
          return;
        default:
          badVerb(out, spec, arg);
          return;
      }
    case Arg::Kind::String:
      formatString(out, spec, arg.string(), arg);
      return;
    case Arg::Kind::Error: {
      std::string t = arg.error().Text();
      Spec s = spec;
      // In the text 'w' means the same as 'v'; the wrapping itself is done by ErrorfArgs.
      if (s.verb == 'w') s.verb = 'v';
      formatString(out, s, t, arg);
      return;
    }
    case Arg::Kind::Custom:
      pad(out, arg.FormatCustom(spec), spec);
      return;
  }
}

// Copies literal text up to the next "%", then reads flags, width, precision and verb in that
// order. argi is the next unused argument and moves on for each verb and each "*". In "%08.3f" the
// 0 is taken as a flag, the 8 as width and the 3 as precision.
void AppendFormat(std::string& out, std::string_view format, std::span<const Arg> args) {
  size_t argi = 0;
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    size_t start = i;
    while (i < n && format[i] != '%') ++i;
    out.append(format.substr(start, i - start));
    if (i >= n) break;
    ++i;  // past '%'
    if (i >= n) {
      out += "%!(NOVERB)";
      break;
    }
    Spec spec;
    for (; i < n; ++i) {
      char c = format[i];
      // Left alignment cancels zero filling in either order: "-" clears the flag and a later "0"
      // sets it only without "-".
      if (c == '-') spec.minus = true, spec.zero = false;
      else if (c == '+') spec.plus = true;
      else if (c == '#') spec.sharp = true;
      else if (c == ' ') spec.space = true;
      else if (c == '0') spec.zero = !spec.minus;
      else break;
    }
    // Reads digits or, for "*", the next argument: "%*d" with 5 and 42 gives 42 in width 5.
    // Without either, dst keeps its value.
    auto readNum = [&](int& dst) {
      if (i < n && format[i] == '*') {
        ++i;
        if (argi < args.size() && (args[argi].kind() == Arg::Kind::Int || args[argi].kind() == Arg::Kind::Uint)) {
          dst = static_cast<int>(args[argi].kind() == Arg::Kind::Int ? args[argi].int_value() : static_cast<int64_t>(args[argi].uint_value()));
          // The address tells the two uses apart: a negative width means left alignment, while a
          // negative precision stays negative and counts as unset.
          if (&dst == &spec.width && dst < 0) {
            spec.minus = true;
            dst = -dst;
          }
        } else {
          out += "%!(BADWIDTH)";
        }
        // Moves on even when the argument was missing or of the wrong kind, so argi can pass
        // args.size(); the tests below compare with that in mind.
        ++argi;
        return;
      }
      if (i < n && format[i] >= '0' && format[i] <= '9') {
        dst = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') dst = dst * 10 + (format[i++] - '0');
      }
    };
    readNum(spec.width);
    if (i < n && format[i] == '.') {
      ++i;
      // Set before the digits are read, so a point with no number after it means precision 0.
      spec.precision = 0;
      readNum(spec.precision);
    }
    if (i >= n) {
      out += "%!(NOVERB)";
      break;
    }
    // The verb is one character (ASCII in every format the program uses).
    char verb = format[i++];
    // "%%" takes no argument, so it is dealt with before the check for a missing one.
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    spec.verb = verb;
    if (argi >= args.size()) {
      out += "%!";
      out.push_back(verb);
      out += "(MISSING)";
      continue;
    }
    FormatArg(out, spec, args[argi++]);
  }
  // Arguments left over are listed with type and value after the text, so "a" with two arguments
  // ends in one "%!(EXTRA" note holding both.
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argi; k < args.size(); ++k) {
      if (k > argi) out += ", ";
      out += args[k].TypeName();
      out += '=';
      FormatArg(out, Spec{}, args[k]);
    }
    out += ')';
  }
}

std::string Format(std::string_view format, std::span<const Arg> args) {
  std::string out;
  // The 16 bytes per argument are only a guess to save reallocations; the string grows as needed.
  out.reserve(format.size() + 16 * args.size());
  AppendFormat(out, format, args);
  return out;
}

// The message is complete before the search starts, so the second walk decides only whether and
// what to wrap. Without a "%w" whose argument is an error, the result is a plain new error with
// the same text.
errors::Error ErrorfArgs(std::string_view format, std::span<const Arg> args) {
  std::string msg = Format(format, args);
  // Find the argument of the first %w.
  size_t argi = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    while (i < format.size() && std::strchr("-+# 0", format[i])) ++i;
    // Must use up arguments as readNum does. In "%*d: %w" the star takes argument 0 and the "d"
    // argument 1, so the "%w" is matched with argument 2.
    auto skipNum = [&] {
      if (i < format.size() && format[i] == '*') {
        ++i;
        ++argi;
        return;
      }
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    };
    skipNum();
    if (i < format.size() && format[i] == '.') {
      ++i;
      skipNum();
    }
    if (i >= format.size()) break;
    if (format[i] == '%') continue;
    // A "%w" given some other kind of argument, a nil included, is passed over and the search goes
    // on to the next one.
    if (format[i] == 'w' && argi < args.size() && args[argi].kind() == Arg::Kind::Error)
      return errors::Wrapped(std::move(msg), args[argi].error());
    ++argi;
  }
  return errors::New(std::move(msg));
}

}  // namespace text
