#include "lib/vexlsyntax/scanner.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexlsyntax/identchars.h"
#include "platform/pages/pages.h"
#include "platform/unicode/grapheme.h"
#include "platform/unicode/utf8.h"

namespace vexlsyntax {

namespace {

[[noreturn]] void fatal(const char* msg) {
  std::fprintf(stderr, "%s\n", msg);
  std::abort();
}

// The steps that make a token run once per token: the ones marked
// always_inline are expanded into their callers, the rule of each token
// kind, even in builds that inline only functions called once (-O1).

inline unsigned char byteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }
inline bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// The length of the complete character at i, or 0 for a bad byte. Only the
// shape of a UTF-8 sequence is tested: overlong forms, encoded surrogates
// and values above U+10FFFF are complete characters too.
size_t completeChar(std::string_view s, size_t i) {
  unsigned char b = byteAt(s, i);
  if (b < 0x80) return 1;
  size_t need;
  if (b >= 0xC0 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
  } else if (b >= 0xF0 && b <= 0xF7) {
    need = 4;
  } else {
    return 0;
  }
  if (s.size() - i < need) return 0;
  for (size_t k = 1; k < need; ++k) {
    if ((byteAt(s, i + k) & 0xC0) != 0x80) return 0;
  }
  return need;
}

// Classes of ASCII bytes for the scanner's loops; the bytes from 0x80 up
// are of none, so that a loop tests each byte with one look-up.
enum : uint8_t {
  kIdentStart = 1,     // a letter or "_"
  kIdentContinue = 2,  // a letter, a digit, "_" or "-"
  kQuotedPlain = 4,    // stands for itself in quoted text
};
constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 128; ++c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (letter || c == '_') t[c] |= kIdentStart;
    if (letter || digit || c == '_' || c == '-') t[c] |= kIdentContinue;
    if (c != '\\' && c != '$' && c != '%' && c != '"' && c != '\r' && c != '\n') t[c] |= kQuotedPlain;
  }
  return t;
}();
// Whether b is an ASCII byte of class c.
[[gnu::always_inline]] inline bool isASCIIOf(unsigned char b, uint8_t c) { return (kByteClass[b] & c) != 0; }

// The scanner's token output: gives every token its range.
class tokenAccum {
 public:
  tokenAccum(const vexl::SourceName& filename, std::string_view bytes, vexl::Pos pos, int64_t startByte)
      : filename_(filename), bytes_(bytes), line_(pos.Line), colBase_(pos.Column - pos.Byte), startByte_(startByte) {}

  // Where the next tokens go: over [out, end).
  void setOutput(Token* out, Token* end) {
    cur_ = out;
    end_ = end;
  }
  // Where the next token goes.
  Token* output() const { return cur_; }
  // Whether a step (at most two tokens) fits.
  bool hasRoom() const { return end_ - cur_ >= 2; }

  // Appends the token of bytes [start, end). The bytes skipped since the
  // previous token are spaces and tabs, one column each.
  void emitToken(TokenType type, size_t start, size_t end) {
    Token& tok = begin(type, start, end);
    vexl::Pos& e = tok.Range.End;
    e = tok.Range.Start;
    advance(e, start, end);
    e.Byte = static_cast<int64_t>(end) + startByte_;
    line_ = e.Line;
    colBase_ = e.Column - e.Byte;
  }
  // The same for a token of ASCII characters other than "\r" and "\n":
  // one column a byte.
  [[gnu::always_inline]] void emitASCII(TokenType type, size_t start, size_t end) {
    Token& tok = begin(type, start, end);
    vexl::Pos& e = tok.Range.End;
    e.Line = line_;
    e.Byte = static_cast<int64_t>(end) + startByte_;
    e.Column = colBase_ + e.Byte;
  }
  // The same for a line end, "\n" or "\r\n".
  [[gnu::always_inline]] void emitLineEnd(TokenType type, size_t start, size_t end) {
    Token& tok = begin(type, start, end);
    vexl::Pos& e = tok.Range.End;
    e.Line = ++line_;
    e.Column = 1;
    e.Byte = static_cast<int64_t>(end) + startByte_;
    colBase_ = 1 - e.Byte;
  }

 private:
  // Appends the token with its start position; the end is the caller's.
  [[gnu::always_inline]] Token& begin(TokenType type, size_t start, size_t end) {
    Token& tok = *cur_++;
    tok.Type = type;
    tok.Bytes = std::string_view(bytes_.data() + start, end - start);
    tok.Range.Filename = filename_;
    vexl::Pos& s = tok.Range.Start;
    s.Line = line_;
    s.Byte = static_cast<int64_t>(start) + startByte_;
    s.Column = colBase_ + s.Byte;
    return tok;
  }

  // Moves p over bytes [i, end) by grapheme clusters: "\n" and "\r\n" start
  // a new line, every other cluster (a lone "\r" too) is one column.
  void advance(vexl::Pos& p, size_t i, size_t end) const {
    while (i < end) {
      unsigned char b = byteAt(bytes_, i);
      if (b < 0x80) {
        if (b == '\n') {
          ++p.Line, p.Column = 1, ++i;
          continue;
        }
        if (b == '\r' && i + 1 < end && bytes_[i + 1] == '\n') {
          ++p.Line, p.Column = 1, i += 2;
          continue;
        }
        // An ASCII character followed by another (or by nothing) is a
        // cluster of its own; only a non-ASCII follower can join it.
        if (i + 1 == end || byteAt(bytes_, i + 1) < 0x80) {
          ++p.Column, ++i;
          continue;
        }
      }
      i += unicode::FirstGraphemeCluster(bytes_.substr(i, end - i));
      ++p.Column;
    }
  }

  vexl::SourceName filename_;
  std::string_view bytes_;
  // Where the last token ended: its line, and the column of byte 0 were
  // that line all one-column characters (the column of byte b is
  // colBase_ + b until the next line end or non-ASCII token).
  int64_t line_;
  int64_t colBase_;
  int64_t startByte_;
  Token* cur_ = nullptr;
  Token* end_ = nullptr;
};

enum class Context : uint8_t { Normal, Quoted, Heredoc, Bare, IdentOnly };

struct heredocInProgress {
  std::string_view Marker;
  bool StartOfLine;
};

class scanner {
 public:
  scanner(std::string_view src, tokenAccum& acc, ScanMode mode) : src_(src), n_(src.size()), acc_(acc), mode_(mode) {
    switch (mode) {
      case scanNormal:
        ctx_ = Context::Normal;
        break;
      case scanTemplate:
        ctx_ = Context::Bare;
        break;
      case scanIdentOnly:
        ctx_ = Context::IdentOnly;
        break;
    }
    initial_ = ctx_;
  }

  // Steps until the TokenEOF is made or another step might not fit in the
  // output.
  void run() {
    do {
      if (p_ < n_ && (ctx_ == Context::Normal || ctx_ == Context::Quoted)) {
        commonRun();
        if (!acc_.hasRoom()) return;
      }
      if (ctx_ == Context::Normal && p_ < n_) {
        normal();
      } else {
        step();
      }
    } while (!done_ && acc_.hasRoom());
  }

  // Applies one rule (which makes at most two tokens, maybe none), or at
  // the end of the input makes the TokenEOF; false once that is made.
  bool step() {
    if (p_ >= n_) {
      if (done_) return false;
      acc_.emitToken(TokenEOF, n_, n_);
      done_ = true;
      return true;
    }
    {
      bool matched = true;
      switch (ctx_) {
        case Context::Normal:
          normal();
          break;
        case Context::Quoted:
          quoted();
          break;
        case Context::Heredoc:
          matched = templateText(false);
          break;
        case Context::Bare:
          matched = templateText(true);
          break;
        case Context::IdentOnly:
          identOnly();
          break;
      }
      if (!matched) {
        // No rule applies: the rest of the input is one final token.
        emit(mode_ == scanTemplate && stack_.empty() ? TokenStringLit : TokenInvalid, n_ - p_);
      }
    }
    return true;
  }
  bool done() const { return done_; }

 private:
  unsigned char at(size_t i) const { return byteAt(src_, i); }
  bool is(size_t i, char c) const { return i < n_ && src_[i] == c; }

  void emit(TokenType type, size_t len) {
    acc_.emitToken(type, p_, p_ + len);
    p_ += len;
  }
  // emit for a token known to be ASCII other than "\r" and "\n".
  [[gnu::always_inline]] void emitASCII(TokenType type, size_t len) {
    acc_.emitASCII(type, p_, p_ + len);
    p_ += len;
  }
  // emit for a line end of len bytes.
  [[gnu::always_inline]] void emitLineEnd(TokenType type, size_t len) {
    acc_.emitLineEnd(type, p_, p_ + len);
    p_ += len;
  }

  void push(Context c) { stack_.push_back(c); }
  void pop() {
    // Every context left here was entered by a push; the fallback only
    // keeps the scanner total.
    if (stack_.empty()) {
      ctx_ = initial_;
      return;
    }
    ctx_ = stack_.back();
    stack_.pop_back();
  }

  // The length of the line end at i ("\n" or "\r\n"), or 0.
  size_t lineEnd(size_t i) const {
    if (is(i, '\n')) return 1;
    if (is(i, '\r') && is(i + 1, '\n')) return 2;
    return 0;
  }

  // The length of the identifier at i, or 0; ascii tells whether it is all
  // ASCII.
  size_t identLen(size_t i, bool& ascii) const {
    size_t q = i;
    unsigned char b = at(q);
    ascii = true;
    if (b < 0x80) {
      if (!isASCIIOf(b, kIdentStart)) return 0;
      ++q;
    } else {
      auto d = unicode::DecodeRune(src_.substr(q));
      if (!isIDStart(d.rune)) return 0;
      q += d.size;
      ascii = false;
    }
    for (;;) {
      while (q < n_ && isASCIIOf(at(q), kIdentContinue)) ++q;
      if (q == n_ || at(q) < 0x80) break;
      auto d = unicode::DecodeRune(src_.substr(q));
      if (!isIDContinue(d.rune)) break;
      q += d.size;
      ascii = false;
    }
    return q - i;
  }
  // An identifier at p_, if one starts there.
  bool ident() {
    bool ascii;
    size_t id = identLen(p_, ascii);
    if (id == 0) return false;
    if (ascii) {
      emitASCII(TokenIdent, id);
    } else {
      emit(TokenIdent, id);
    }
    return true;
  }

  // A character that no other rule takes: a bad byte or an invalid token.
  void stray() {
    size_t len = completeChar(src_, p_);
    if (len == 0) {
      emit(TokenBadUTF8, 1);
    } else {
      emit(TokenInvalid, len);
    }
  }

  void lineComment() {
    size_t nl = src_.find('\n', p_);
    emit(TokenComment, (nl == std::string_view::npos ? n_ : nl + 1) - p_);
  }

  // The end of the number literal whose first digit is at i.
  [[gnu::always_inline]] static size_t numberEnd(const unsigned char* s, size_t n, size_t i) {
    size_t q = i + 1, end = q;
    while (q < n) {
      unsigned char b = s[q];
      if (isDigit(b)) {
        end = ++q;
      } else if (b == '.') {
        ++q;
      } else if (b == 'e' || b == 'E') {
        size_t r = q + 1;
        if (r < n && (s[r] == '+' || s[r] == '-')) ++r;
        if (r >= n || !isDigit(s[r])) break;
        end = q = r + 1;
      } else {
        break;
      }
    }
    return end;
  }
  void number() {
    emitASCII(TokenNumberLit, numberEnd(bytes(), n_, p_) - p_);
  }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(src_.data()); }

  // "}" (len 1) or "~}" (len 2): ends the innermost template sequence when
  // the braces opened inside it are all closed.
  void closeBrace(size_t len) {
    if (!seqs_.empty() && seqs_.back() == braces_) {
      emitASCII(TokenTemplateSeqEnd, len);
      --braces_;
      seqs_.pop_back();
      pop();
      return;
    }
    emitASCII(len == 2 ? TokenTemplateSeqEnd : TokenCBrace, len);
    --braces_;
  }

  // "${" or "%{" at p_, with an optional strip marker.
  void openSequence() {
    TokenType type = at(p_) == '$' ? TokenTemplateInterp : TokenTemplateControl;
    emitASCII(type, is(p_ + 2, '~') ? 3 : 2);
    ++braces_;
    seqs_.push_back(braces_);
    if (!heredocs_.empty()) heredocs_.back().StartOfLine = false;
    push(ctx_);
    ctx_ = Context::Normal;
  }

  // "<<" or "<<-", an identifier and a line end at p_; false if not there.
  bool heredocOpener() {
    size_t q = p_ + 2;
    if (is(q, '-')) ++q;
    if (q >= n_) return false;
    bool ascii;
    size_t id = identLen(q, ascii);
    if (id == 0) return false;
    size_t le = lineEnd(q + id);
    if (le == 0) return false;
    heredocs_.push_back(heredocInProgress{src_.substr(q, id), true});
    emit(TokenOHeredoc, q + id + le - p_);
    push(Context::Normal);
    ctx_ = Context::Heredoc;
    return true;
  }

  // The most common tokens of the normal and quoted contexts, until a byte
  // that another rule takes, a change to another context or a full output.
  // The position, the context and the output are locals here, so that they
  // stay in registers: as members, the stores of every token might
  // overwrite them and they would be read again. The tokens are those the
  // rules of normal() and quoted() make, so a change to one of those rules
  // is made here too (or makes this loop hand that byte over to them).
  [[gnu::noinline]] void commonRun() {
    tokenAccum out = acc_;
    const unsigned char* s = bytes();
    const size_t n = n_;
    size_t p = p_;
    Context ctx = ctx_;
    while (p < n && out.hasRoom()) {
      unsigned char b = s[p];
      if (ctx == Context::Quoted) {
        if (b == '"') {
          out.emitASCII(TokenCQuote, p, p + 1);
          ++p;
          ctx_ = ctx;
          pop();
          ctx = ctx_;
          if (ctx != Context::Normal && ctx != Context::Quoted) break;
          continue;
        }
        // A run of plain characters that ends where quoted() would end it
        // too: at "$", "%", a quote, a line end or the end of the input.
        size_t q = p;
        while (q < n && isASCIIOf(s[q], kQuotedPlain)) ++q;
        if (q == p || (q < n && (s[q] == '\\' || s[q] >= 0x80))) break;
        out.emitASCII(TokenQuotedLit, p, q);
        p = q;
        continue;
      }
      if (b == ' ' || b == '\t') {
        ++p;
        continue;
      }
      if (isASCIIOf(b, kIdentStart)) {
        size_t q = p + 1;
        while (q < n && isASCIIOf(s[q], kIdentContinue)) ++q;
        if (q < n && s[q] >= 0x80) break;  // a letter of another script may follow
        out.emitASCII(TokenIdent, p, q);
        p = q;
        continue;
      }
      unsigned char next = p + 1 < n ? s[p + 1] : 0;
      switch (b) {
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
          size_t end = numberEnd(s, n, p);
          out.emitASCII(TokenNumberLit, p, end);
          p = end;
          continue;
        }
        case '\n':
          out.emitLineEnd(TokenNewline, p, p + 1);
          ++p;
          continue;
        case '=':
          if (next == '=' || next == '>') break;
          out.emitASCII(TokenEqual, p, p + 1);
          ++p;
          continue;
        case '.':
          if (next == '.') break;
          out.emitASCII(TokenDot, p, p + 1);
          ++p;
          continue;
        case '{':
          out.emitASCII(TokenOBrace, p, p + 1);
          ++p;
          ++braces_;
          continue;
        case '}':
          if (!seqs_.empty() && seqs_.back() == braces_) break;
          out.emitASCII(TokenCBrace, p, p + 1);
          ++p;
          --braces_;
          continue;
        case '"':
          out.emitASCII(TokenOQuote, p, p + 1);
          ++p;
          push(Context::Normal);
          ctx = Context::Quoted;
          continue;
        case '[': case ']': case '(': case ')': case ',':
          out.emitASCII(static_cast<TokenType>(b), p, p + 1);
          ++p;
          continue;
        default:
          break;
      }
      break;
    }
    acc_ = out;
    p_ = p;
    ctx_ = ctx;
  }

  [[gnu::always_inline]] void normal() {
    unsigned char b = at(p_);
    if (b == ' ' || b == '\t') {
      // Skipped: no token.
      do {
        if (++p_ == n_) return;
        b = at(p_);
      } while (b == ' ' || b == '\t');
    }
    unsigned char next = p_ + 1 < n_ ? at(p_ + 1) : 0;
    switch (b) {
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return number();
      case '#':
        return lineComment();
      case '/':
        if (next == '/') return lineComment();
        if (next == '*') {
          size_t close = src_.find("*/", p_ + 2);
          if (close != std::string_view::npos) return emit(TokenComment, close + 2 - p_);
        }
        return emitASCII(TokenSlash, 1);
      case '\n':
        return emitLineEnd(TokenNewline, 1);
      case '\r':
        return next == '\n' ? emitLineEnd(TokenNewline, 2) : emit(TokenInvalid, 1);
      case '=':
        if (next == '=') return emitASCII(TokenEqualOp, 2);
        if (next == '>') return emitASCII(TokenFatArrow, 2);
        return emitASCII(TokenEqual, 1);
      case '!':
        return next == '=' ? emitASCII(TokenNotEqual, 2) : emitASCII(TokenBang, 1);
      case '>':
        return next == '=' ? emitASCII(TokenGreaterThanEq, 2) : emitASCII(TokenGreaterThan, 1);
      case '<':
        if (next == '=') return emitASCII(TokenLessThanEq, 2);
        if (next == '<' && heredocOpener()) return;
        return emitASCII(TokenLessThan, 1);
      case '&':
        return next == '&' ? emitASCII(TokenAnd, 2) : emitASCII(TokenBitwiseAnd, 1);
      case '|':
        return next == '|' ? emitASCII(TokenOr, 2) : emitASCII(TokenBitwiseOr, 1);
      case ':':
        return next == ':' ? emitASCII(TokenDoubleColon, 2) : emitASCII(TokenColon, 1);
      case '.':
        return next == '.' && is(p_ + 2, '.') ? emitASCII(TokenEllipsis, 3) : emitASCII(TokenDot, 1);
      case '~':
        return next == '}' ? closeBrace(2) : emitASCII(TokenBitwiseNot, 1);
      case '{':
        emitASCII(TokenOBrace, 1);
        ++braces_;
        return;
      case '}':
        return closeBrace(1);
      case '"':
        emitASCII(TokenOQuote, 1);
        push(Context::Normal);
        ctx_ = Context::Quoted;
        return;
      case '[': case ']': case '(': case ')': case ',': case '*': case '%':
      case '+': case '-': case '?': case '^': case ';': case '`': case '\'':
        return emitASCII(static_cast<TokenType>(b), 1);
      default:
        break;
    }
    if (!ident()) stray();
  }

  void quoted() {
    unsigned char b = at(p_);
    if (b == '$' || b == '%') {
      if (is(p_ + 1, '{')) return openSequence();
      if (is(p_ + 1, static_cast<char>(b)) && is(p_ + 2, '{')) return emitASCII(TokenQuotedLit, is(p_ + 3, '~') ? 4 : 3);
      return emitASCII(p_ + 1 < n_ ? TokenQuotedLit : TokenInvalid, 1);
    }
    if (b == '"') {
      emitASCII(TokenCQuote, 1);
      pop();
      return;
    }
    if (b == '\r' || b == '\n') {
      size_t q = p_ + 1;
      while (q < n_ && (src_[q] == '\r' || src_[q] == '\n')) ++q;
      return emit(TokenQuotedNewline, q - p_);
    }
    // A run of plain characters and backslash pairs.
    size_t q = p_;
    bool ascii = true;
    while (q < n_) {
      unsigned char c = at(q);
      if (isASCIIOf(c, kQuotedPlain)) {
        ++q;
        continue;
      }
      if (c == '\\') {
        if (q + 1 >= n_ || src_[q + 1] == '\r' || src_[q + 1] == '\n') break;
        size_t len = completeChar(src_, q + 1);
        if (len == 0) break;
        if (len > 1) ascii = false;
        q += 1 + len;
        continue;
      }
      if (c < 0x80) break;  // "$", "%", a quote or a line end
      size_t len = completeChar(src_, q);
      if (len == 0) break;
      ascii = false;
      q += len;
    }
    if (q > p_) return ascii ? emitASCII(TokenQuotedLit, q - p_) : emit(TokenQuotedLit, q - p_);
    if (b == '\\') return emit(TokenInvalid, 1);
    emit(TokenBadUTF8, 1);
  }

  // Heredoc and bare template text. False when no rule applies.
  bool templateText(bool bare) {
    unsigned char b = at(p_);
    if (b == '$' || b == '%') {
      if (is(p_ + 1, '{')) {
        openSequence();
        return true;
      }
      if (is(p_ + 1, static_cast<char>(b)) && is(p_ + 2, '{')) {
        size_t len = is(p_ + 3, '~') ? 4 : 3;
        if (size_t le = lineEnd(p_ + len)) {
          lineEndLiteral(bare, len + le, le);
        } else {
          midLineLiteral(bare, len);
        }
        return true;
      }
      if (is(p_ + 2, '\n') || is(p_ + 2, '\r')) {
        midLineLiteral(bare, 2);
        return true;
      }
      if (p_ + 1 < n_) {
        midLineLiteral(bare, 1);
        return true;
      }
      return false;
    }
    size_t q = p_;
    while (q < n_) {
      unsigned char c = at(q);
      if (c == '$' || c == '%' || c == '\r' || c == '\n') break;
      if (c < 0x80) {
        ++q;
        continue;
      }
      size_t len = completeChar(src_, q);
      if (len == 0) break;
      q += len;
    }
    if (size_t le = lineEnd(q)) {
      lineEndLiteral(bare, q + le - p_, le);
      return true;
    }
    if (q > p_) {
      midLineLiteral(bare, q - p_);
      return true;
    }
    if (completeChar(src_, p_) == 0) {
      emit(TokenBadUTF8, 1);
      return true;
    }
    return false;  // a "\r" without "\n"
  }

  void midLineLiteral(bool bare, size_t len) {
    emit(TokenStringLit, len);
    if (!bare && !heredocs_.empty()) heredocs_.back().StartOfLine = false;
  }

  // A literal of len bytes ending with a line end of le bytes; in a heredoc
  // it may be the closing marker line.
  void lineEndLiteral(bool bare, size_t len, size_t le) {
    if (bare || heredocs_.empty()) {
      emit(TokenStringLit, len);
      return;
    }
    heredocInProgress& h = heredocs_.back();
    if (h.StartOfLine && unicode::TrimSpace(src_.substr(p_, len)) == h.Marker) {
      emit(TokenCHeredoc, len - le);
      emit(TokenNewline, le);
      heredocs_.pop_back();
      pop();
      return;
    }
    emit(TokenStringLit, len);
    h.StartOfLine = true;
  }

  void identOnly() {
    if (!ident()) stray();
  }

  std::string_view src_;
  size_t n_;
  size_t p_ = 0;
  tokenAccum& acc_;
  ScanMode mode_;
  Context ctx_ = Context::Normal;
  Context initial_ = Context::Normal;
  std::vector<Context> stack_;
  int64_t braces_ = 0;
  std::vector<int64_t> seqs_;
  std::vector<heredocInProgress> heredocs_;
  bool done_ = false;  // the TokenEOF is made
};

// Runs scan over [out, end) (room for one step at least); the number of
// tokens written.
size_t fill(scanner& scan, tokenAccum& acc, Token* out, Token* end) {
  acc.setOutput(out, end);
  scan.run();
  return static_cast<size_t>(acc.output() - out);
}

}  // namespace

struct tokenScanner::state {
  state(std::string_view src, const vexl::SourceName& filename, vexl::Pos pos, int64_t startByte, ScanMode mode)
      : acc(filename, src, pos, startByte), scan(src, acc, mode) {}
  tokenAccum acc;
  scanner scan;
};

namespace {

// The input without a leading byte-order mark, and the position of its first
// byte (the mark counts in byte offsets, not in columns).
std::pair<std::string_view, vexl::Pos> withoutMark(std::string_view src, vexl::Pos start, ScanMode mode) {
  if (mode != scanNormal && mode != scanTemplate && mode != scanIdentOnly) fatal("invalid scanMode");
  if (src.substr(0, 3) == "\xEF\xBB\xBF") {
    src.remove_prefix(3);
    start.Byte += 3;
  }
  return {src, start};
}

}  // namespace

tokenScanner::tokenScanner(std::string_view src, const vexl::SourceName& filename, vexl::Pos start, ScanMode mode) {
  auto [text, pos] = withoutMark(src, start, mode);
  state_ = std::make_unique<state>(text, filename, pos, pos.Byte, mode);
}

tokenScanner::~tokenScanner() = default;

size_t tokenScanner::Next(Token* out, size_t room) {
  if (state_->scan.done()) return 0;
  if (room < 2) fatal("tokenScanner::Next without room for two tokens");
  return fill(state_->scan, state_->acc, out, out + room);
}

Tokens scanTokens(std::string_view src, const vexl::SourceName& filename, vexl::Pos start, ScanMode mode) {
  auto [text, pos] = withoutMark(src, start, mode);
  tokenAccum acc(filename, text, pos, pos.Byte);
  scanner scan(text, acc, mode);
  // About one token per three bytes in typical files: one allocation for
  // most inputs, at most a doubling or two for dense ones. Tokens are made
  // a slice at a time, so that the pages past the last token are never
  // touched; those of a large input are written densely, so huge pages
  // serve them best.
  constexpr size_t kSlice = 4096;
  Tokens out;
  out.reserve(text.size() / 3 + 16);
  pages::AdviseHuge(out.data(), out.capacity() * sizeof(Token));
  size_t n = 0;
  while (!scan.done()) {
    if (out.size() - n < 2) out.resize(out.size() + kSlice);
    n += fill(scan, acc, out.data() + n, out.data() + out.size());
  }
  out.resize(n);
  return out;
}

}  // namespace vexlsyntax
