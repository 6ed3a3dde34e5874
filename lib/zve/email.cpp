// validEmail: a parser of exactly one RFC 5322 address (section 3.4), with
// the UTF-8 of RFC 6532 allowed in atoms and quoted strings. A list of
// addresses, a group or anything left over is refused.
#include <cstring>

#include "lib/zve/request.h"

namespace zve {

namespace {

class addressParser {
 public:
  // Keeps a view and no copy, so the text must outlive the parser. validEmail uses both within one
  // expression.
  explicit addressParser(std::string_view s) : s_(s) {}

  bool parse() {
    skipCFWS();
    if (empty()) return false;
    // A bare addr-spec first; else a display name with an angle address.
    const size_t start = pos_;
    if (addrSpec()) {
      skipCFWS();
      if (empty()) return true;
    }
    // The failed try may have moved on. For "Ann <ann@x>" it takes Ann and then misses the @, so
    // the display name must be read again from the start.
    pos_ = start;
    if (peek() != '<') {
      if (!phrase()) return false;
      skipCFWS();
    }
    if (!consume('<')) return false;
    skipCFWS();
    if (!addrSpec()) return false;
    skipCFWS();
    if (!consume('>')) return false;
    skipCFWS();
    return empty();
  }

 private:
  bool empty() const { return pos_ >= s_.size(); }
  // Gives NUL at the end of the text as well as for a real NUL byte, so callers that must tell
  // them apart also ask empty().
  char peek() const { return empty() ? '\0' : s_[pos_]; }
  bool consume(char c) {
    if (peek() != c || empty()) return false;
    pos_++;
    return true;
  }

  static bool isAtext(unsigned char c) {
    if (c >= 0x80) return true;  // RFC 6532
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating NUL of its string, so a NUL byte has to be ruled out
    // first.
    return c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
  }
  static bool isWSP(char c) { return c == ' ' || c == '\t'; }

  // Folding white space and comments, nested comments included.
  void skipCFWS() {
    for (;;) {
      while (!empty() && (isWSP(peek()) || peek() == '\r' || peek() == '\n')) {
        if (peek() == '\r' || peek() == '\n') {
          // A line break only folds: white space must follow it.
          size_t p = pos_;
          if (s_[p] == '\r' && p + 1 < s_.size() && s_[p + 1] == '\n') p++;
          // Leaves the line break unread, and what follows then fails on it: "a@b" with a trailing
          // CRLF is refused.
          if (p + 1 >= s_.size() || !isWSP(s_[p + 1])) return;
          pos_ = p + 1;
          continue;
        }
        pos_++;
      }
      if (peek() != '(' || empty()) return;
      if (!comment()) return;
    }
  }

  // Expects to stand on "(". For "(a(b)c)" the depth goes 1, 2, 1, 0, and the last step ends the
  // comment.
  bool comment() {
    const size_t start = pos_;
    int depth = 0;
    while (!empty()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '\\') {
        if (empty()) break;
        // The escaped byte is skipped, so "\)" does not close anything.
        pos_++;
      } else if (c == '(') {
        depth++;
      } else if (c == ')') {
        if (--depth == 0) return true;
      } else if (c < 0x20 && c != '\t') {
        break;
      }
    }
    // An unfinished comment is given back whole, and its "(" then stops the parse.
    pos_ = start;
    return false;
  }

  bool atom() {
    const size_t start = pos_;
    while (!empty() && isAtext(static_cast<unsigned char>(peek()))) pos_++;
    return pos_ > start;
  }

  // "a..b" and "a." fail because an atom must follow each dot. The position is not restored on
  // failure; parse does that where it tries again.
  bool dotAtom() {
    if (!atom()) return false;
    while (peek() == '.' && !empty()) {
      pos_++;
      if (!atom()) return false;
    }
    return true;
  }

  bool quotedString() {
    if (!consume('"')) return false;
    while (!empty()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      if (c == '\\') {
        if (empty()) return false;
        unsigned char q = static_cast<unsigned char>(s_[pos_++]);
        if (q < 0x20 && q != '\t') return false;
      } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
        return false;
      }
    }
    return false;
  }

  bool domainLiteral() {
    if (!consume('[')) return false;
    while (!empty()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == ']') return true;
      if (c == '[' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return false;
  }

  // White space and comments are not skipped between the parts, so "a @b" is refused.
  bool addrSpec() {
    if (peek() == '"') {
      if (!quotedString()) return false;
    } else if (!dotAtom()) {
      return false;
    }
    if (!consume('@')) return false;
    if (peek() == '[') return domainLiteral();
    return dotAtom();
  }

  // One or more words; a "." between words is allowed (obs-phrase).
  bool phrase() {
    int words = 0;
    for (;;) {
      skipCFWS();
      if (peek() == '"') {
        if (!quotedString()) return false;
      } else if (words > 0 && peek() == '.') {
        pos_++;
        continue;
      } else if (!atom()) {
        break;
      }
      words++;
    }
    return words > 0;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

bool validEmail(std::string_view v) { return addressParser(v).parse(); }

}  // namespace zve
