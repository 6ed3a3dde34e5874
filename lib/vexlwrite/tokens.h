// Writer tokens: a token kind, its exact text and the number of spaces
// written before it. Token records are shared by reference between trees,
// token lists and the layout, which rewrites their spacing in place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexlsyntax/token.h"
#include "lib/vexlwrite/token_list.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace vexlwrite {

// The two numbers lie side by side ahead of the bytes, so that a record
// takes 40 bytes instead of 48: a parse makes one per token and the layout
// reads them all.
struct Token {
  vexlsyntax::TokenType Type = vexlsyntax::TokenNil;
  // Spaces (U+0020) written before the token; zero or less writes none.
  int SpacesBefore = 0;
  std::string Bytes;
};

// A new token record.
inline TokenPtr NewToken(vexlsyntax::TokenType type, std::string bytes, int spacesBefore = 0) {
  return std::make_shared<Token>(Token{type, spacesBefore, std::move(bytes)});
}

class Tokens;
class node;

// The records of a token list in output order, borrowed from their owners:
// the layout and the write go over these without sharing the records.
using TokenRecords = std::vector<Token*>;

// Anything a node can hold.
class nodeContent {
 public:
  virtual ~nodeContent() = default;
  // Appends this content's tokens, in output order, to to.
  virtual void appendTokens(Tokens& to) const = 0;
  // Appends this content's records, in output order, to to.
  virtual void appendRecords(TokenRecords& to) const = 0;
  // Visits the direct child nodes.
  virtual void walkChildNodes(const std::function<void(node&)>& fn) = 0;

  // Appends this content's tokens to to and returns the extended list.
  Tokens BuildTokens(Tokens to) const;
};

// The outcome of writing: bytes written and the first error.
struct WriteResult {
  int64_t n = 0;
  errors::Error err;
};

// An ordered list of shared token records. A node holding a bare list is
// unstructured content.
class Tokens final : public nodeContent, public tokenList {
 public:
  using tokenList::tokenList;
  Tokens() = default;
  Tokens(const Tokens&) = default;
  Tokens(Tokens&&) = default;
  Tokens& operator=(const Tokens&) = default;
  Tokens& operator=(Tokens&&) = default;

  // What WriteTo would write.
  std::string Bytes() const;
  // Spaces before each token plus its grapheme clusters, summed.
  int64_t Columns() const;
  // Writes each token's spaces, then its bytes. Stops at the first failed
  // space write; a failed token write ends the loop after that token.
  WriteResult WriteTo(io::Writer& w) const;

  void appendTokens(Tokens& to) const override;
  void appendRecords(TokenRecords& to) const override;
  void walkChildNodes(const std::function<void(node&)>&) override {}
};

// Writes records one at a time as Tokens::WriteTo does: each token's
// spaces, then its bytes. Writing stops at the first failed space write, and
// after the token whose write failed.
class recordWriter {
 public:
  explicit recordWriter(io::Writer& w) : w_(w) {}
  // Writes t unless writing stopped; false once it has.
  bool put(const Token& t);
  const WriteResult& result() const { return res_; }

 private:
  io::Writer& w_;
  WriteResult res_;
  bool stopped_ = false;
};

// Tokens::WriteTo over borrowed records.
WriteResult writeRecords(const TokenRecords& records, io::Writer& w);
// What writeRecords would write.
std::string recordBytes(const TokenRecords& records);

inline Tokens nodeContent::BuildTokens(Tokens to) const {
  appendTokens(to);
  return to;
}

}  // namespace vexlwrite
