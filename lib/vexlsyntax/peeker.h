// The parser's cursor over a token list: it hides comments, and newlines
// while the top of its include-newlines stack says they do not matter.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

// Tokens handed out in pieces, in source order (a scan in progress).
class tokenSource {
 public:
  virtual ~tokenSource() = default;
  // Appends the next tokens to out without growing it (out has room for
  // two at least); false, with nothing appended, after the TokenEOF.
  virtual bool Next(Tokens& out) = 0;
};

class peeker {
 public:
  // tokens must end with TokenEOF (scanTokens guarantees it) and must
  // outlive the peeker; an empty list is a programming error that stops
  // the program. The stack starts with the single entry true.
  explicit peeker(const Tokens& tokens);
  // Over tokens taken from src as the cursor needs them; src must end with
  // a TokenEOF and outlive the peeker. Only a window of tokens is kept:
  // see Forget.
  explicit peeker(tokenSource& src);
  ~peeker();
  peeker(const peeker&) = delete;
  peeker& operator=(const peeker&) = delete;

  // The next significant token, without moving. The reference stays valid
  // as long as the peeker, or until the next Forget.
  const Token& Peek() const { return peeked_ != nullptr ? *peeked_ : peekAfresh(); }
  // The next significant token; the cursor moves past it. At the end it
  // keeps giving the TokenEOF.
  const Token& Read() {
    const Token& tok = Peek();
    pos_ = peekedEnd_;
    peeked_ = nullptr;
    return tok;
  }
  // The range Peek would give.
  vexl::Range NextRange() const { return Peek().Range; }
  // The range of the token just before the cursor (the one last read);
  // before anything was read, NextRange.
  vexl::Range PrevRange() const;

  void PushIncludeNewlines(bool include) {
    includeNewlines_.push_back(include);
    peeked_ = nullptr;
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
  bool includingNewlines() const { return includeNewlines_.back(); }
  // The next significant token from pos, which moves past it.
  const Token& nextToken(size_t& pos) const;
  // Peek when nothing is peeked yet.
  const Token& peekAfresh() const;
  // Token i of the input; i below the end (a token source is asked for more
  // as needed). Most tokens asked for are in the newest piece.
  const Token& at(size_t i) const {
    if (tokens_ != nullptr) return (*tokens_)[i];
    const piece& p = pieces_.back();
    if (i >= p.first && i - p.first < p.toks->size()) return (*p.toks)[i - p.first];
    return atOlder(i);
  }
  // at for a token before the newest piece.
  const Token& atOlder(size_t i) const;
  // Whether token i exists, taking more from the source as needed.
  bool has(size_t i) const {
    if (tokens_ != nullptr) return i < tokens_->size();
    return i < end_ || hasTaking(i);
  }
  // has for a token not taken from the source yet.
  bool hasTaking(size_t i) const;
  // The index of the TokenEOF; has(i) answered false before.
  size_t last() const;

  // Over a token source: the tokens kept, in pieces; a piece never grows
  // past its first capacity, so references into it stay valid.
  struct piece {
    size_t first = 0;  // the index of its first token
    std::unique_ptr<Tokens> toks;
  };
  bool more() const;

  const Tokens* tokens_ = nullptr;  // the whole list, or null over a source
  tokenSource* src_ = nullptr;
  mutable std::vector<piece> pieces_;
  mutable std::vector<std::unique_ptr<Tokens>> spare_;
  mutable size_t end_ = 0;  // over a source: one past the last token taken
  mutable bool ended_ = false;
  size_t pos_ = 0;
  // What Peek found last, while the cursor and the stack are unchanged:
  // the token, and where the cursor goes when it is read.
  mutable const Token* peeked_ = nullptr;
  mutable size_t peekedEnd_ = 0;
  std::vector<bool> includeNewlines_{true};
  // The newline tokens made from line comments, by the comment's index.
  mutable std::map<size_t, Token> commentNewlines_;
};

}  // namespace vexlsyntax
