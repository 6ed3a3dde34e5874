#include "lib/vexlwrite/format.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "lib/vexlsyntax/parse_tokens.h"
#include "lib/vexlsyntax/scanner.h"
#include "lib/vexlwrite/parser.h"
#include "platform/unicode/grapheme.h"

namespace vexlwrite {

namespace {

using vexlsyntax::TokenType;
using namespace vexlsyntax;  // token type names

// A view of tokens [begin, end) of the one list.
struct cell {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin == end; }
  size_t size() const { return end - begin; }
};

struct formatLine {
  cell lead;
  cell assign;
  cell comment;
  // Once the line's spaces are set, for a line that is aligned: the columns
  // of the lead, and for one with a comment those of the assignment but for
  // the spaces before its first token (which the alignment sets last).
  int64_t leadColumns = 0;
  int64_t assignColumns = 0;
};

constexpr int bracketChangeOfType(TokenType t) {
  switch (t) {
    case TokenOParen:
    case TokenOBrack:
    case TokenOBrace:
    case TokenTemplateControl:
    case TokenTemplateInterp:
      return 1;
    case TokenCParen:
    case TokenCBrack:
    case TokenCBrace:
    case TokenTemplateSeqEnd:
      return -1;
    default:
      return 0;
  }
}

// The layout tells token types apart by class: each type named in token.h
// is a class of its own (a type missing here would fall in the last), and
// every other value (a single character without a name) falls in one more
// class, which no rule names.
constexpr TokenType kNamedTypes[] = {
    TokenNil,          TokenNewline,        TokenBang,         TokenPercent,         TokenBitwiseAnd,
    TokenApostrophe,   TokenOParen,         TokenCParen,       TokenStar,            TokenPlus,
    TokenComma,        TokenMinus,          TokenDot,          TokenSlash,           TokenColon,
    TokenSemicolon,    TokenLessThan,       TokenEqual,        TokenGreaterThan,     TokenQuestion,
    TokenComment,      TokenOHeredoc,       TokenIdent,        TokenNumberLit,       TokenQuotedLit,
    TokenStringLit,    TokenOBrack,         TokenCBrack,       TokenBitwiseXor,      TokenBacktick,
    TokenCHeredoc,     TokenOBrace,         TokenBitwiseOr,    TokenCBrace,          TokenBitwiseNot,
    TokenOQuote,       TokenCQuote,         TokenTemplateControl, TokenEllipsis,     TokenFatArrow,
    TokenTemplateSeqEnd, TokenAnd,          TokenOr,           TokenTemplateInterp,  TokenEqualOp,
    TokenNotEqual,     TokenLessThanEq,     TokenGreaterThanEq, TokenEOF,            TokenTabs,
    TokenQuotedNewline, TokenStarStar,      TokenDoubleColon,  TokenInvalid,         TokenBadUTF8,
};
using tokenClass = uint8_t;
constexpr size_t kClassCount = std::size(kNamedTypes) + 1;
constexpr tokenClass kUnnamed = kClassCount - 1;
static_assert(kClassCount <= 64);

constexpr tokenClass namedClass(TokenType t) {
  for (size_t i = 0; i < std::size(kNamedTypes); ++i) {
    if (kNamedTypes[i] == t) return static_cast<tokenClass>(i);
  }
  return kUnnamed;
}
// A type of each class; 1 has no name.
constexpr TokenType typeOfClass(size_t c) { return c < std::size(kNamedTypes) ? kNamedTypes[c] : static_cast<TokenType>(1); }

// The classes of the values below 0x80 by table; the named types above
// that (among them the quotes and the template markers) in a table of 64 places
// by a multiplicative hash, with a multiplier chosen here so that no two of
// them share a place.
class classTable {
 public:
  constexpr classTable() {
    for (int i = 0; i < 0x80; ++i) ascii_[i] = namedClass(static_cast<TokenType>(i));
    while (!spreads(mul_)) ++mul_;
    for (size_t c = 0; c < std::size(kNamedTypes); ++c) {
      auto u = static_cast<uint32_t>(kNamedTypes[c]);
      if (u < 0x80) continue;
      placeType_[place(mul_, u)] = u;
      placeClass_[place(mul_, u)] = static_cast<tokenClass>(c);
    }
  }
  tokenClass of(TokenType t) const {
    auto u = static_cast<uint32_t>(t);
    if (u < 0x80) return ascii_[u];
    size_t p = place(mul_, u);
    return placeType_[p] == u ? placeClass_[p] : kUnnamed;
  }

 private:
  static constexpr size_t place(uint32_t mul, uint32_t u) { return ((u * mul) >> 8) & 63; }
  static constexpr bool spreads(uint32_t mul) {
    bool taken[64] = {};
    for (TokenType t : kNamedTypes) {
      auto u = static_cast<uint32_t>(t);
      if (u < 0x80) continue;
      if (taken[place(mul, u)]) return false;
      taken[place(mul, u)] = true;
    }
    return true;
  }

  tokenClass ascii_[0x80] = {};
  uint32_t mul_ = 1;
  uint32_t placeType_[64] = {};  // 0 (below 0x80) where no type lies
  tokenClass placeClass_[64] = {};
};
constexpr classTable kClasses;

inline tokenClass classOf(TokenType t) { return kClasses.of(t); }

constexpr tokenClass kNilClass = namedClass(TokenNil);
constexpr tokenClass kNewlineClass = namedClass(TokenNewline);
constexpr tokenClass kCommentClass = namedClass(TokenComment);
constexpr tokenClass kEqualClass = namedClass(TokenEqual);
constexpr tokenClass kIdentClass = namedClass(TokenIdent);
constexpr tokenClass kNumberClass = namedClass(TokenNumberLit);
constexpr tokenClass kOHeredocClass = namedClass(TokenOHeredoc);
constexpr tokenClass kEOFClass = namedClass(TokenEOF);

constexpr bool isSignContext(TokenType t) {
  switch (t) {
    case TokenNil:
    case TokenBang:
    case TokenPercent:
    case TokenOParen:
    case TokenStar:
    case TokenPlus:
    case TokenComma:
    case TokenMinus:
    case TokenSlash:
    case TokenColon:
    case TokenLessThan:
    case TokenEqual:
    case TokenGreaterThan:
    case TokenQuestion:
    case TokenOBrack:
    case TokenOBrace:
    case TokenAnd:
    case TokenOr:
    case TokenEqualOp:
    case TokenNotEqual:
    case TokenLessThanEq:
    case TokenGreaterThanEq:
      return true;
    default:
      return false;
  }
}

constexpr bool strayInText(TokenType t) { return t == TokenBadUTF8 || t == TokenInvalid || t == TokenQuotedNewline; }
constexpr bool onlyDots(TokenType t) { return t == TokenDot || t == TokenEllipsis; }

// Whether a token of type t opens or closes a quoted string, a heredoc, a
// template sequence or a brace (what literalText follows).
constexpr bool nestsText(TokenType t) {
  switch (t) {
    case TokenOQuote:
    case TokenOHeredoc:
    case TokenCQuote:
    case TokenCHeredoc:
    case TokenTemplateInterp:
    case TokenTemplateControl:
    case TokenOBrace:
    case TokenCBrace:
    case TokenTemplateSeqEnd:
      return true;
    default:
      return false;
  }
}

// Whether there is a space after a token: decided by its type and the next
// one's, but for the two rules below, which also look at the token before
// and at the token's text.
enum : uint8_t {
  kSpace = 1,
  kSpaceIfIn = 2,        // and also when the token is the name "in" after a name
  kSpaceUnlessSign = 4,  // the whole answer: whether the token before is no sign context
  // Whether the two may merge when joined for their types (mergesWhenJoined),
  // which otherwise only a carriage return ending the first can make them do.
  kMayMerge = 8,
};

// The pairs of types that can merge when joined; their bytes tell whether
// they do (mergesWhenJoined).
constexpr bool mayMergeByType(TokenType s, TokenType a) {
  if ((s == TokenNumberLit || s == TokenDot) && (a == TokenDot || a == TokenEllipsis)) return true;
  if (s == TokenBitwiseNot && (a == TokenCBrace || a == TokenTemplateSeqEnd)) return true;
  // These merge with what the next token starts with.
  return s == TokenBang || s == TokenTemplateInterp || s == TokenTemplateControl;
}

constexpr uint8_t pairSpacing(TokenType s, TokenType a) {
  if (a == TokenNewline || a == TokenNil) return 0;
  if (s == TokenIdent && a == TokenOParen) return 0;
  if ((s == TokenIdent && a == TokenDoubleColon) || (s == TokenDoubleColon && a == TokenIdent)) return 0;
  if (s == TokenDot || a == TokenDot) return 0;
  if (a == TokenComma || a == TokenEllipsis) return 0;
  if (s == TokenComma) return kSpace;
  // A line break inside a quoted string (which the scanner reports) is
  // literal text too: a space next to it would become part of the string.
  if (s == TokenQuotedLit || s == TokenStringLit || s == TokenOQuote || s == TokenOHeredoc ||
      s == TokenQuotedNewline || a == TokenQuotedLit || a == TokenStringLit || a == TokenCQuote ||
      a == TokenCHeredoc || a == TokenQuotedNewline) {
    return 0;
  }
  // Past here a name also gets a space when it is "in" after a name.
  const uint8_t ifIn = s == TokenIdent ? kSpaceIfIn : 0;
  if (a == TokenOBrack && (s == TokenIdent || s == TokenNumberLit || bracketChangeOfType(s) == -1)) return ifIn;
  if (s == TokenBang) return 0;
  if (s == TokenMinus) return kSpaceUnlessSign;
  const bool space = [&] {
    if (s == TokenOBrace) return a != TokenCBrace;
    if (a == TokenCBrace) return true;
    if ((s == TokenTemplateInterp || s == TokenTemplateControl) && a == TokenOBrace) return true;
    if (s == TokenCBrace && a == TokenTemplateSeqEnd) return true;
    if (s == TokenTemplateSeqEnd && (a == TokenTemplateInterp || a == TokenTemplateControl)) return false;
    if (bracketChangeOfType(s) == 1) return false;
    if (bracketChangeOfType(a) == -1) return false;
    return true;
  }();
  return ifIn | (space ? kSpace : 0);
}

// What the layout looks up for each class.
enum : uint8_t {
  kSignContext = 1,
  kStrayInText = 2,
  kOnlyDots = 4,
  kNestsText = 8,
};
struct classRules {
  int8_t bracketChange[kClassCount] = {};
  uint8_t flags[kClassCount] = {};
  // Rows of 64, so that a place is found with a shift.
  uint8_t spacing[kClassCount][64] = {};
  constexpr classRules() {
    for (size_t c = 0; c < kClassCount; ++c) {
      const TokenType t = typeOfClass(c);
      bracketChange[c] = static_cast<int8_t>(bracketChangeOfType(t));
      flags[c] = static_cast<uint8_t>((isSignContext(t) ? kSignContext : 0) | (strayInText(t) ? kStrayInText : 0) |
                                      (onlyDots(t) ? kOnlyDots : 0) | (nestsText(t) ? kNestsText : 0));
      for (size_t d = 0; d < kClassCount; ++d) {
        spacing[c][d] = static_cast<uint8_t>(pairSpacing(t, typeOfClass(d)) | (mayMergeByType(t, typeOfClass(d)) ? kMayMerge : 0));
      }
    }
  }
};
constexpr classRules kRules;

inline int bracketChange(tokenClass c) { return kRules.bracketChange[c]; }
inline bool hasFlag(tokenClass c, uint8_t flag) { return (kRules.flags[c] & flag) != 0; }

// The grapheme clusters of text. In ASCII text every byte is a cluster of
// its own but the line feed of a CR LF pair, so only other text needs the
// cluster rules.
int64_t clusterCount(std::string_view text) {
  int64_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) return static_cast<int64_t>(unicode::GraphemeClusterCount(text));
    if (b != '\n' || i == 0 || text[i - 1] != '\r') ++n;
  }
  return n;
}

int64_t columns(const TokenRecords& toks, cell c) {
  int64_t n = 0;
  for (size_t i = c.begin; i < c.end; ++i) n += toks[i]->SpacesBefore + clusterCount(toks[i]->Bytes);
  return n;
}

// Whether the text of want, written with no blanks between, scans back to
// the same tokens.
bool scansApart(const std::vector<const Token*>& want) {
  std::string src;
  for (const Token* t : want) src += t->Bytes;
  auto lexed = vexlsyntax::scanTokens(src, "", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
  if (lexed.size() < want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (lexed[i].Type != want[i]->Type || lexed[i].Bytes != want[i]->Bytes) return false;
  }
  return true;
}

bool endsWithCR(const Token& t) { return !t.Bytes.empty() && t.Bytes.back() == '\r'; }

// Whether writing after directly behind subject would merge them (with the
// token after) into other tokens: a number and a dot ("1 .5"), dots that
// would make an ellipsis, a stray carriage return before a line feed, "!"
// before "=", "~" before a closing brace and a template opener before "~"
// or "~}". A number that runs on over several tokens is numberRun's part.
// Apart from the carriage return, only the pairs of types mayMergeByType
// names can merge; the bytes tell the rest.
bool mergesWhenJoined(const TokenRecords& toks, size_t i, size_t next, size_t end) {
  const Token& s = *toks[i];
  const Token& a = *toks[next];
  // A stray carriage return before a line feed would make one CRLF newline.
  if (endsWithCR(s) && !a.Bytes.empty() && a.Bytes.front() == '\n') return true;
  if (!mayMergeByType(s.Type, a.Type)) return false;
  if (s.Type == TokenNumberLit) {
    std::vector<const Token*> want{&s, &a};
    if (next + 1 < end) want.push_back(toks[next + 1]);
    return !scansApart(want);
  }
  if (s.Type == TokenDot || s.Type == TokenBitwiseNot) return true;
  // "!" merges with a following "=", a template opener with a "~".
  return !a.Bytes.empty() && a.Bytes.front() == (s.Type == TokenBang ? '=' : '~');
}

// Follows the openers and closers the scanner produced, token by token, to
// tell whether the gap after a token lies in the literal text of a quoted
// string or heredoc.
class literalText {
 public:
  // Takes the next token, of class c; whether the gap after it is literal
  // text.
  bool after(tokenClass c) {
    if (!hasFlag(c, kNestsText)) return inText_;
    switch (typeOfClass(c)) {
      case TokenOQuote:
      case TokenOHeredoc:
        stack_.push_back(literal);
        break;
      case TokenCQuote:
      case TokenCHeredoc:
        if (!stack_.empty() && stack_.back() == literal) stack_.pop_back();
        break;
      case TokenTemplateInterp:
      case TokenTemplateControl:
        stack_.push_back(expr);
        break;
      case TokenOBrace:
        stack_.push_back(brace);
        break;
      case TokenCBrace:
        if (!stack_.empty() && stack_.back() == brace) stack_.pop_back();
        break;
      case TokenTemplateSeqEnd:  // "~}" also closes a plain brace
        if (!stack_.empty() && stack_.back() != literal) stack_.pop_back();
        break;
      default:
        break;
    }
    inText_ = !stack_.empty() && stack_.back() == literal;
    return inText_;
  }

 private:
  enum mode : uint8_t { literal, expr, brace };
  std::vector<mode> stack_;
  bool inText_ = false;  // whether the innermost of stack_ is literal text
};

bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text is a number that the scanner's rule reads whole: digits, then
// a dot and digits or not, then an exponent (e or E, a sign or not, digits)
// or not.
bool wholeNumber(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < text.size() && asciiDigit(text[i])) ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

// Whether t is a token that no number runs on into and that the scanner
// reads back as itself after one: a line break, a comma or a closing
// bracket, as the scanner writes them. These follow most numbers, and
// knowing them spares the rescan.
bool endsNumber(const Token& t) {
  switch (t.Type) {
    case TokenNewline:
      return t.Bytes == "\n" || t.Bytes == "\r\n";
    case TokenComma:
      return t.Bytes == ",";
    case TokenCParen:
      return t.Bytes == ")";
    case TokenCBrack:
      return t.Bytes == "]";
    case TokenCBrace:
      return t.Bytes == "}";
    default:
      return false;
  }
}

// The scanner's number rule runs on over digits, dots and exponents, so a
// number literal followed by dots and ellipses written without blanks
// ("7...." or "a.0.") still takes in a digit or an exponent written next
// ("7....1", "a.0.1", "1....e5"): a pairwise look at the two tokens around
// one gap cannot see that. numberRun follows such a run as the gaps are
// decided and rescans it whenever a token that is not a dot joins it; each
// run is rescanned once, when it ends.
class numberRun {
 public:
  // Called for each token i (of class c) in turn, once the blank before it
  // is decided.
  void at(const TokenRecords& toks, size_t i, tokenClass c, bool joined) {
    if (c != kNumberClass) {
      if (start_ != SIZE_MAX && (!joined || !hasFlag(c, kOnlyDots))) start_ = SIZE_MAX;
      return;
    }
    // A generated number may start with a sign ("-1"), which the scanner
    // reads as a token of its own: only a digit starts the number rule.
    const std::string_view bytes = toks[i]->Bytes;
    start_ = !bytes.empty() && bytes[0] >= '0' && bytes[0] <= '9' ? i : SIZE_MAX;
  }
  // Whether writing token i+1 (of class next) right after token i would
  // change the run's tokens.
  bool mergesNext(const TokenRecords& toks, size_t i, tokenClass next) const {
    if (start_ == SIZE_MAX || hasFlag(next, kOnlyDots)) return false;
    // A number alone, read whole, before a token that ends it.
    if (start_ == i && endsNumber(*toks[i + 1]) && wholeNumber(toks[i]->Bytes)) return false;
    std::vector<const Token*> want(toks.begin() + static_cast<std::ptrdiff_t>(start_),
                                   toks.begin() + static_cast<std::ptrdiff_t>(i + 2));
    return !scansApart(want);
  }

 private:
  size_t start_ = SIZE_MAX;  // the number literal the run starts with
};

// cls holds the classes of the tokens, literal whether the gap after each
// is literal text.
void spaceCell(const TokenRecords& toks, const tokenClass* cls, const uint8_t* literal, cell c) {
  numberRun run;
  tokenClass before = kNilClass;  // the token before the cell's first is none
  bool joined = false;            // whether token i follows the one before with no blank outside text
  for (size_t i = c.begin; i + 1 < c.end; ++i) {
    const tokenClass s = cls[i];
    const tokenClass a = cls[i + 1];
    run.at(toks, i, s, joined);
    const uint8_t rule = kRules.spacing[s][a];
    bool space = (rule & kSpace) != 0;
    if (rule & kSpaceIfIn) space = space || (before == kIdentClass && toks[i]->Bytes == "in");
    if (rule & kSpaceUnlessSign) space = !hasFlag(before, kSignContext);
    if (!space && !literal[i] && ((rule & kMayMerge) != 0 || endsWithCR(*toks[i])) &&
        mergesWhenJoined(toks, i, i + 1, c.end)) {
      space = true;
    }
    if (!space && !literal[i] && run.mergesNext(toks, i, a)) space = true;
    // Stray bytes and line breaks inside a string (which the scanner
    // reports) are its text: no space goes next to them there.
    if (space && literal[i] && (hasFlag(s, kStrayInText) || hasFlag(a, kStrayInText))) space = false;
    toks[i + 1]->SpacesBefore = space ? 1 : 0;
    joined = !space && !literal[i];
    before = s;
  }
}

// Aligns the assignments and then the comments of consecutive lines: each
// run of lines with an assignment (or a comment) gets them in one column.
// cols is room for the columns of each line of a run, counted once for the
// run's width and once more for each line's own spaces.
void alignCells(const TokenRecords& toks, const std::vector<formatLine>& lines, std::vector<int64_t>& cols) {
  for (size_t i = 0; i < lines.size();) {
    if (lines[i].assign.empty()) {
      ++i;
      continue;
    }
    size_t j = i;
    int64_t width = 0;
    cols.clear();
    for (; j < lines.size() && !lines[j].assign.empty(); ++j) {
      cols.push_back(lines[j].leadColumns);
      width = std::max(width, cols.back());
    }
    for (size_t k = i; k < j; ++k) toks[lines[k].assign.begin]->SpacesBefore = static_cast<int>(width - cols[k - i] + 1);
    i = j;
  }
  for (size_t i = 0; i < lines.size();) {
    if (lines[i].comment.empty()) {
      ++i;
      continue;
    }
    size_t j = i;
    int64_t width = 0;
    cols.clear();
    for (; j < lines.size() && !lines[j].comment.empty(); ++j) {
      const formatLine& line = lines[j];
      int64_t assign = line.assign.empty() ? 0 : toks[line.assign.begin]->SpacesBefore + line.assignColumns;
      cols.push_back(line.leadColumns + assign);
      width = std::max(width, cols.back());
    }
    for (size_t k = i; k < j; ++k) toks[lines[k].comment.begin]->SpacesBefore = static_cast<int>(width - cols[k - i] + 1);
    i = j;
  }
}

// The canonical layout in one pass over the records, line by line: a line
// is cut into its cells, indented and spaced while its records are at hand.
// Lines with an assignment or a comment wait until the run of such lines
// ends (at a line with neither), when their columns are aligned; then the
// records up to there are final and, given a writer, are written.
class layout {
 public:
  layout(const TokenRecords& toks, recordWriter* out) : toks_(toks), out_(out), cls_(toks.size()), literal_(toks.size()) { stack_.reserve(10); }

  void run() {
    const size_t n = toks_.size();
    // Locals: the stores of classes and states, bytes that may alias
    // anything, would otherwise reload the members around every record.
    Token* const* recs = toks_.data();
    tokenClass* cls = cls_.data();
    uint8_t* literal = literal_.data();
    size_t start = 0;
    size_t i = 0;
    for (; i < n; ++i) {
      const Token& t = *recs[i];
      const tokenClass c = classOf(t.Type);
      cls[i] = c;
      // The tokens after the end of file belong to no line.
      if (c == kEOFClass) break;
      literal[i] = literalState_.after(c) ? 1 : 0;
      if (c == kNewlineClass || (c == kCommentClass && !t.Bytes.empty() && t.Bytes.back() == '\n')) {
        line(start, i + 1);
        start = i + 1;
      }
    }
    line(start, i);
    flush(n);
  }

 private:
  void line(size_t begin, size_t end) {
    formatLine line;
    line.lead = {begin, end};
    if (line.lead.empty()) {
      flush(end);
      return;
    }
    const tokenClass* cls = cls_.data();
    if (line.lead.size() > 1 && cls[end - 1] == kCommentClass) {
      line.comment = {end - 1, end};
      line.lead.end--;
    }
    for (size_t j = begin + 1; j < line.lead.end; ++j) {
      if (cls[j] != kEqualClass) continue;
      int sum = 0;
      for (size_t k = j; k < line.lead.end; ++k) sum += bracketChange(cls[k]);
      if (sum == 0) {
        line.assign = {j, line.lead.end};
        line.lead.end = j;
      }
      break;
    }
    indent(line);
    const uint8_t* literal = literal_.data();
    if (line.lead.size() > 1) spaceCell(toks_, cls, literal, line.lead);  // most leads are a lone name
    if (line.assign.empty() && line.comment.empty()) {
      flush(end);
      return;
    }
    // Only the lines that are aligned need their columns.
    line.leadColumns = columns(toks_, line.lead);
    if (!line.assign.empty()) {
      toks_[line.assign.begin]->SpacesBefore = 1;
      spaceCell(toks_, cls, literal, line.assign);
      if (!line.comment.empty()) line.assignColumns = columns(toks_, line.assign) - toks_[line.assign.begin]->SpacesBefore;
    }
    waiting_.push_back(line);
  }

  void indent(const formatLine& line) {
    Token& first = *toks_[line.lead.begin];
    if (first.Type == TokenNewline) {
      first.SpacesBefore = 0;
    } else {
      int net = 0;
      for (size_t i = line.lead.begin; i < line.lead.end; ++i) {
        net += bracketChange(cls_[i]);
        if (cls_[i] == kOHeredocClass) break;
      }
      // An assignment's brackets add nothing: a line has one only where
      // they balance.
      if (net > 0) {
        first.SpacesBefore = 2 * static_cast<int>(stack_.size());
        stack_.push_back(net);
      } else {
        int closed = -net;
        while (closed > 0 && !stack_.empty()) {
          int t = stack_.back();
          if (closed > t) {
            stack_.pop_back();
            closed -= t;
          } else if (closed < t) {
            stack_.back() = t - closed;
            break;
          } else {
            stack_.pop_back();
            break;
          }
        }
        first.SpacesBefore = 2 * static_cast<int>(stack_.size());
      }
    }
    // A byte-order mark that is not the file's own mark (it came after
    // another mark or after blanks) must not end up at the very start, where
    // it would be read as the file's mark.
    if (line.lead.begin == 0 && first.Type == TokenInvalid && first.Bytes == "\xEF\xBB\xBF" && first.SpacesBefore <= 0) {
      first.SpacesBefore = 1;
    }
  }

  // Aligns the waiting lines, whose runs have ended, and writes the records
  // before end.
  void flush(size_t end) {
    if (!waiting_.empty()) {
      alignCells(toks_, waiting_, cols_);
      waiting_.clear();
    }
    if (out_ == nullptr) return;
    recordWriter& out = *out_;
    Token* const* recs = toks_.data();
    size_t i = written_;
    for (; i < end; ++i) {
      if (!out.put(*recs[i])) {
        // The rest is still laid out, as when the writer does not fail.
        out_ = nullptr;
        return;
      }
    }
    written_ = i;
  }

  const TokenRecords& toks_;
  recordWriter* out_;
  std::vector<tokenClass> cls_;      // the class of each token, set as the lines are cut
  size_t written_ = 0;
  std::vector<int> stack_;          // the open brackets of the lines indented so far
  literalText literalState_;
  std::vector<uint8_t> literal_;    // whether the gap after each token is literal text, set as the lines are cut
  std::vector<formatLine> waiting_;  // the lines to align, in order
  std::vector<int64_t> cols_;
};

}  // namespace

void format(Tokens& tokens) {
  TokenRecords recs;
  recs.reserve(tokens.size());
  tokens.appendRecords(recs);
  formatRecords(recs);
}

void formatRecords(const TokenRecords& tokens) { layout(tokens, nullptr).run(); }

WriteResult writeLaidOut(const TokenRecords& tokens, io::Writer& w) {
  recordWriter out(w);
  layout(tokens, &out).run();
  return out.result();
}

std::string Format(std::string_view src) {
  std::vector<Token> toks = lexRecords(src);
  TokenRecords recs;
  recs.reserve(toks.size());
  for (Token& t : toks) recs.push_back(&t);
  formatRecords(recs);
  return recordBytes(recs);
}

FormatConfigResult FormatConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  vexl::Diagnostics diags;
  {
    // The parse the writer's tree is cut from, which reports the same and
    // keeps no literal's value.
    vexlsyntax::discardTokens sink;  // the check needs no token of the scan
    auto res = vexlsyntax::parseConfigTokens(src, filename, start, sink);
    if (res.Parsed.Diags.HasErrors()) return {std::nullopt, std::move(res.Parsed.Diags)};
    diags = std::move(res.TokenDiags);
  }
  return {Format(src), std::move(diags)};
}

}  // namespace vexlwrite
