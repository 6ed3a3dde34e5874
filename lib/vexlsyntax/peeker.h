// The parser's cursor over a token list: it hides comments, and newlines
// while the top of its include-newlines stack says they do not matter.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/token.h"

namespace vexlsyntax {

class peeker {
 public:
  // tokens must end with TokenEOF (scanTokens guarantees it); an empty list
  // is a programming error that stops the program. The stack starts with
  // the single entry true.
  explicit peeker(const Tokens& tokens);

  // The next significant token, without moving. The reference stays valid
  // as long as the peeker.
  const Token& Peek() const;
  // The next significant token; the cursor moves past it. At the end it
  // keeps giving the TokenEOF.
  const Token& Read();
  // The range Peek would give.
  vexl::Range NextRange() const { return Peek().Range; }
  // The range of the token just before the cursor (the one last read);
  // before anything was read, NextRange.
  vexl::Range PrevRange() const;

  void PushIncludeNewlines(bool include) { includeNewlines_.push_back(include); }
  // Removes the last entry and returns it. Popping the initial entry is a
  // programming error that stops the program.
  bool PopIncludeNewlines();
  // Stops the program unless the stack holds exactly its initial entry:
  // pushes and pops were unbalanced.
  void AssertEmptyIncludeNewlinesStack() const;

 private:
  bool includingNewlines() const { return includeNewlines_.back(); }
  // The next significant token from pos, which moves past it.
  const Token& nextToken(size_t& pos) const;

  const Tokens& tokens_;
  size_t pos_ = 0;
  std::vector<bool> includeNewlines_{true};
  // The newline tokens made from line comments, by the comment's index.
  mutable std::map<size_t, Token> commentNewlines_;
};

}  // namespace vexlsyntax
