/*
 * Cuts native source text into tokens, one for each call of Scan. Scan skips whitespace, marks the
 * start, picks the token kind from the first character and lets a helper consume the rest; the
 * token's text is then whatever lies between the mark and the current position. Helpers therefore
 * put back a character that belongs to the next token. Problems go to the error handler and do not
 * stop the scan, so a malformed token still comes back with a type.
 */
#include "lib/vexl1/vexl/scanner/scanner.h"

#include <cstddef>

namespace vexl1::scanner {

using detail::isDecimal;
using detail::isDigit;
using detail::isLetter;
using detail::kEOF;
using detail::Rune;
using token::Type;

namespace {

// The closing line of a heredoc: any whitespace of the POSIX space class,
// the anchor, any number of carriage returns, and nothing else (the line
// is given without its newline). The anchor holds letters, digits and
// underscores, and at most one carriage return at its end.
class closingLine {
 public:
  // An anchor line ended by CR LF leaves its carriage return in the anchor. "EOF\r" gives the core
  // "EOF" and minCR_ 1, so the closing line then needs at least one carriage return too.
  explicit closingLine(std::string_view anchor) : size_(anchor.size()), core_(anchor) {
    while (!core_.empty() && core_.back() == '\r') {
      core_.remove_suffix(1);
      ++minCR_;
    }
  }

  // Works from the end of the line: carriage returns, then the core, then only whitespace may
  // remain. With the anchor EOF, "\t EOF\r" matches, while "xEOF" leaves an x and "EOF " does not
  // end in the core.
  bool matches(std::string_view line) const {
    if (line.size() < size_) return false;
    // The anchor's last character is no carriage return, so the line's
    // trailing carriage returns are the anchor's own and the free ones.
    size_t cr = 0;
    while (cr < line.size() && line[line.size() - 1 - cr] == '\r') ++cr;
    if (cr < minCR_) return false;
    line.remove_suffix(cr);
    if (line.size() < core_.size() || line.substr(line.size() - core_.size()) != core_) return false;
    line.remove_suffix(core_.size());
    for (char c : line) {
      if (!(c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) return false;
    }
    return true;
  }

 private:
  size_t size_;
  std::string_view core_;  // the anchor without its trailing carriage returns
  size_t minCR_ = 0;
};

}  // namespace

token::Token Scanner::Scan() {
  Rune ch = next();
  while (detail::isWhitespace(ch)) ch = next();
  startToken();

  Type type;
  if (isLetter(ch)) {
    scanIdentifier();
    std::string_view name = src_.substr(static_cast<size_t>(tokenPos().Offset),
                                        static_cast<size_t>(srcPos_.Offset - tokenPos().Offset));
    // The name is compared only once the whole identifier is read, so "trueish" and "true.x" are
    // Ident.
    type = name == "true" || name == "false" ? Type::Bool : Type::Ident;
  } else if (isDecimal(ch)) {
    type = scanNumber(ch);
  } else {
    switch (ch) {
      case kEOF: type = Type::Eof; break;
      case '"': type = Type::String; scanString(); break;
      case '#':
      case '/': type = Type::Comment; scanComment(ch); break;
      case '.': type = floatAfterPeriod() ? Type::Float : Type::Period; break;
      case '<': type = Type::Heredoc; scanHeredoc(); break;
      case '[': type = Type::LBrack; break;
      case ']': type = Type::RBrack; break;
      case '{': type = Type::LBrace; break;
      case '}': type = Type::RBrace; break;
      case ',': type = Type::Comma; break;
      case '=': type = Type::Assign; break;
      case '+': type = Type::Add; break;
      case '-':
        // The sign joins the number only when a digit follows directly: "-5" is one Number, while
        // "-.5" gives Sub and then a Float.
        if (isDecimal(peek())) {
          type = scanNumber(next());
        } else {
          type = Type::Sub;
        }
        break;
      default:
        err("illegal char");
        type = Type::Illegal;
    }
  }
  // The type says nothing about whether the token was well formed: an unterminated string is still
  // a String, holding the text read so far. Callers learn of problems through Error or ErrorCount.
  return token::Token{type, tokenPos(), tokenText(type == Type::Eof), false};
}

// Hyphens and periods continue an identifier, so "a.b-1" is a single Ident and no subtraction.
void Scanner::scanIdentifier() {
  Rune ch = next();
  while (isLetter(ch) || isDigit(ch) || ch == '-' || ch == '.') ch = next();
  if (ch != kEOF) unread();
}

Type Scanner::scanNumber(Rune ch) {
  bool illegalOctal = false;
  if (ch == '0') {
    ch = next();
    if (ch == 'x' || ch == 'X') {
      ch = next();
      bool found = false;
      // The letter e counts as a digit here, so "0x1e5" is one hexadecimal Number and never
      // reaches the exponent test below.
      while (detail::digitVal(ch) < 16) {
        ch = next();
        found = true;
      }
      if (!found) err("illegal hexadecimal number");
      if (ch != kEOF) unread();
      return Type::Number;
    }
    while (isDecimal(ch)) {
      // Only noted for now, since a leading 0 makes the number octal only if no fraction or
      // exponent follows: "08.5" is a Float without a report, "08" is reported.
      illegalOctal = illegalOctal || ch == '8' || ch == '9';
      ch = next();
    }
  } else {
    ch = next();
    while (isDecimal(ch)) ch = next();
  }
  // scanExponent and scanFraction deal with their own stopping character, so these two branches
  // must not put one back again.
  if (ch == 'e' || ch == 'E') {
    scanExponent();
    return Type::Float;
  }
  if (ch == '.') {
    scanFraction();
    return Type::Float;
  }
  if (illegalOctal) err("illegal octal number");
  if (ch != kEOF) unread();
  return Type::Number;
}

void Scanner::scanString() {
  // Counts open braces of an interpolation. While it is above 0, quotes and newlines do not end
  // the string: in "${f("x")}" the inner quotes are passed over and the last one closes.
  int braces = 0;
  for (;;) {
    Rune ch = next();
    if ((ch == '\n' && braces == 0) || ch == kEOF) {
      err("literal not terminated");
      return;
    }
    if (ch == '"' && braces == 0) return;
    if (braces == 0 && ch == '$' && peek() == '{') {
      ++braces;
      // Consumes the brace just counted; otherwise the next round would count it a second time and
      // the string would miss its closing quote.
      next();
    } else if (braces > 0 && ch == '{') {
      ++braces;
    }
    if (braces > 0 && ch == '}') --braces;
    if (ch == '\\') scanEscape(false);
  }
}

void Scanner::scanComment(Rune ch) {
  if (ch == '#' || peek() != '*') {
    if (ch == '/') {
      ch = next();
      if (ch != '/') {
        err("expected '/' for comment");
        if (ch != kEOF) unread();
        return;
      }
    }
    for (;;) {
      ch = next();
      if (ch == '\n') {
        // The newline stays out of the comment's text and is skipped as whitespace by the next
        // Scan.
        unread();
        return;
      }
      if (ch == kEOF) return;
    }
  }
  next();  // the * of the opening /*; it does not count for the closing */
  Rune prev = kEOF;
  for (;;) {
    ch = next();
    if (ch == kEOF) {
      err("comment not terminated");
      return;
    }
    if (prev == '*' && ch == '/') return;
    prev = ch;
  }
}

void Scanner::scanHeredoc() {
  if (next() != '<') {
    err("heredoc expected second '<', didn't see it");
    return;
  }
  // The start includes a hyphen, which is cut off below before the anchor is compared. Both
  // spellings close by the same rule, and only the token's text still shows the hyphen.
  const auto anchorStart = static_cast<size_t>(srcPos_.Offset);
  Rune ch = next();
  if (ch == '-') ch = next();
  while (isLetter(ch) || isDigit(ch)) ch = next();
  if (ch == kEOF) {
    err("heredoc not terminated");
    return;
  }
  if (ch == '\r' && peek() == '\n') ch = next();
  if (ch != '\n') {
    err("invalid characters in heredoc anchor");
    return;
  }
  // The newline is already read and one byte long, so Offset - 1 is the end of the anchor.
  std::string_view anchor = src_.substr(anchorStart, static_cast<size_t>(srcPos_.Offset) - 1 - anchorStart);
  if (anchor.empty() || anchor == "-") {
    err("zero-length heredoc anchor");
    return;
  }
  if (anchor.front() == '-') anchor.remove_prefix(1);
  const closingLine closing(anchor);

  auto lineStart = static_cast<size_t>(srcPos_.Offset);
  for (;;) {
    ch = next();
    // A line is tested only once its newline is read, so a closing anchor at the very end of
    // input, without a newline, counts as not terminated. The first line may already close the
    // heredoc, which leaves an empty body.
    if (ch == '\n') {
      auto end = static_cast<size_t>(srcPos_.Offset) - 1;
      if (closing.matches(src_.substr(lineStart, end - lineStart))) return;
      lineStart = end + 1;
    } else if (ch == kEOF) {
      err("heredoc not terminated");
      return;
    }
  }
}

}  // namespace vexl1::scanner
