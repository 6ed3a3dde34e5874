// The parser's cursor over a token list: it hides comments, and newlines
// while the top of its include-newlines stack says they do not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

// Tokens handed out in pieces, in source order (a scan in progress).
class tokenSource {
 public:
  virtual ~tokenSource() = default;
  // Writes the next tokens over out[0, k), k at most room (room is two at
  // least), and returns k: 0 after the TokenEOF.
  virtual size_t Next(Token* out, size_t room) = 0;
};

class peeker {
 public:
  // tokens must end with TokenEOF (scanTokens guarantees it) and must
  // outlive the peeker; an empty list is a programming error that stops
  // the program. Each line comment of the list is turned, in place, into
  // the newline it stands for (see below). The stack starts with the
  // single entry true.
  explicit peeker(Tokens& tokens);
  // Over tokens taken from src as the cursor needs them; src must end with
  // a TokenEOF and outlive the peeker. Only a window of tokens is kept:
  // see Forget.
  explicit peeker(tokenSource& src);
  ~peeker();
  peeker(const peeker&) = delete;
  peeker& operator=(const peeker&) = delete;

  // The next significant token, without moving. The reference stays valid
  // as long as the peeker, or until the next Forget. A line comment counts
  // as the newline that ends it (a TokenNewline of the comment's last byte
  // with the comment's range); other comments are never given.
  const Token& Peek() const { return peeked_ != nullptr ? *peeked_ : peekAfresh(); }
  // The next significant token; the cursor moves past it. At the end it
  // keeps giving the TokenEOF.
  const Token& Read() {
    const Token& tok = Peek();
    pos_ = peekedEnd_;
    peeked_ = nullptr;
    return tok;
  }
  // The significant token after the one Peek gives, without moving, for
  // the one choice that needs a second token of look-ahead. The reference
  // stays valid as Peek's does.
  const Token& PeekSecond() const {
    Peek();
    size_t pos = peekedEnd_;
    return nextToken(pos);
  }
  // The range Peek would give.
  const vexl::Range& NextRange() const { return Peek().Range; }
  // The range of the token just before the cursor (the one last read);
  // before anything was read, NextRange.
  const vexl::Range& PrevRange() const { return pos_ == 0 ? NextRange() : at(pos_ - 1).Range; }

  void PushIncludeNewlines(bool include) {
    includeNewlines_.push_back(include);
    // The token peeked stays the next one while newlines count as before.
    if (include != including_) peeked_ = nullptr;
    including_ = include;
  }
  // Removes the last entry and returns it. Popping the initial entry is a
  // programming error that stops the program.
  bool PopIncludeNewlines();
  // Stops the program unless the stack holds exactly its initial entry:
  // pushes and pops were unbalanced.
  void AssertEmptyIncludeNewlinesStack() const;

  // Over a token source: lets go of the tokens before the last one read,
  // so that a long input needs no more memory than its largest part
  // between two calls. Every reference handed out before (but that to the
  // last token read) becomes invalid. Over a whole list it does nothing.
  void Forget();

 private:
  // Token i of the input, or null past its end (a token source is asked
  // for more as needed). Most tokens asked for are in the newest piece.
  const Token* find(size_t i) const {
    size_t k = i - first_;
    if (k < count_) return base_ + k;
    return findElsewhere(i);
  }
  // find for a token outside the newest piece.
  const Token* findElsewhere(size_t i) const;
  // Token i, which exists.
  const Token& at(size_t i) const { return *find(i); }
  // The next significant token from pos, which moves past it.
  const Token& nextToken(size_t& pos) const {
    for (;;) {
      const Token* tok = find(pos);
      if (tok == nullptr) {
        pos = endIndex();
        return base_[pos - 1 - first_];
      }
      ++pos;
      if (tok->Type == TokenNewline ? including_ : tok->Type != TokenComment) return *tok;
    }
  }
  // At the end: the index just past the TokenEOF, which ends the newest
  // piece.
  size_t endIndex() const { return first_ + count_; }
  // Peek when nothing is peeked yet.
  const Token& peekAfresh() const;
  // Over a token source: takes the next tokens into the newest piece, or
  // into a new one when it is full; false after the TokenEOF.
  bool more() const;
  // Line comments of toks[0, n) become their newlines.
  static void commentsToNewlines(Token* toks, size_t n);

  // The newest piece: tokens [first_, first_ + count_) at base_.
  mutable const Token* base_ = nullptr;
  mutable size_t first_ = 0;
  mutable size_t count_ = 0;

  // Over a token source: the tokens kept, in pieces of a fixed size that
  // fill up; a piece is reused once let go of, its tokens overwritten.
  struct piece {
    size_t first = 0;  // the index of its first token
    size_t count = 0;  // the tokens filled in
    std::unique_ptr<Token[]> toks;
  };
  tokenSource* src_ = nullptr;
  mutable std::vector<piece> pieces_;
  mutable std::vector<std::unique_ptr<Token[]>> spare_;
  mutable bool ended_ = false;
  size_t pos_ = 0;
  // What Peek found last, while the cursor and the stack are unchanged:
  // the token, and where the cursor goes when it is read.
  mutable const Token* peeked_ = nullptr;
  mutable size_t peekedEnd_ = 0;
  bool including_ = true;  // the top of the stack
  // Bytes rather than bits: the stack is pushed and popped around every
  // bracketed group and interpolation.
  std::vector<uint8_t> includeNewlines_{true};
};

}  // namespace vexlsyntax
