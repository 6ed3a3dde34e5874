// Writer tokens: a token kind, its exact text and the number of spaces
// written before it. Token records are shared by reference between trees,
// token lists and the layout, which rewrites their spacing in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexlsyntax/token.h"
#include "lib/vexlwrite/token_list.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace vexlwrite {

// The bytes of a token: either a view of the text a parse or scan read,
// which the token's owner keeps alive (see parser.h), or bytes of its own,
// as for a token made or rewritten by an edit. Either way it reads as a
// std::string_view; assigning text gives it bytes of its own.
class tokenBytes {
 public:
  tokenBytes() noexcept = default;
  tokenBytes(std::string_view s) { own(s); }
  tokenBytes(const std::string& s) : tokenBytes(std::string_view(s)) {}
  tokenBytes(const char* s) : tokenBytes(std::string_view(s)) {}
  // A view of s, which must outlive the token.
  static tokenBytes borrowed(std::string_view s) noexcept {
    tokenBytes b;
    b.data_ = s.data();
    b.size_ = static_cast<uint32_t>(s.size());
    return b;
  }
  // A copy owns its bytes when the original does, and views the same text
  // when the original views it.
  tokenBytes(const tokenBytes& o) {
    if (o.owned_) {
      own(o.view());
    } else {
      data_ = o.data_;
      size_ = o.size_;
    }
  }
  tokenBytes(tokenBytes&& o) noexcept : data_(o.data_), size_(o.size_), owned_(o.owned_) {
    o.data_ = nullptr;
    o.size_ = 0;
    o.owned_ = false;
  }
  tokenBytes& operator=(const tokenBytes& o) {
    if (this != &o) *this = tokenBytes(o);
    return *this;
  }
  tokenBytes& operator=(tokenBytes&& o) noexcept {
    if (this != &o) {
      release();
      data_ = o.data_;
      size_ = o.size_;
      owned_ = o.owned_;
      o.data_ = nullptr;
      o.size_ = 0;
      o.owned_ = false;
    }
    return *this;
  }
  tokenBytes& operator=(std::string_view s) { return *this = tokenBytes(s); }
  tokenBytes& operator=(const std::string& s) { return *this = tokenBytes(std::string_view(s)); }
  tokenBytes& operator=(const char* s) { return *this = tokenBytes(std::string_view(s)); }
  ~tokenBytes() { release(); }

  std::string_view view() const noexcept { return {data_, size_}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  char front() const noexcept { return data_[0]; }
  char back() const noexcept { return data_[size_ - 1]; }
  char operator[](size_t i) const noexcept { return data_[i]; }
  const char* begin() const noexcept { return data_; }
  const char* end() const noexcept { return data_ + size_; }

  friend bool operator==(const tokenBytes& a, const tokenBytes& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const tokenBytes& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const tokenBytes& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const tokenBytes& a, const char* b) noexcept { return a.view() == b; }

 private:
  void own(std::string_view s) {
    if (s.empty()) return;
    char* p = new char[s.size()];
    std::memcpy(p, s.data(), s.size());
    data_ = p;
    size_ = static_cast<uint32_t>(s.size());
    owned_ = true;
  }
  void release() noexcept {
    if (owned_) delete[] data_;
    data_ = nullptr;
    size_ = 0;
    owned_ = false;
  }

  const char* data_ = nullptr;
  uint32_t size_ = 0;
  bool owned_ = false;
};

// A record takes 24 bytes: a parse makes one per token and the layout
// reads them all.
struct Token {
  vexlsyntax::TokenType Type = vexlsyntax::TokenNil;
  // Spaces (U+0020) written before the token; zero or less writes none.
  int SpacesBefore = 0;
  tokenBytes Bytes;
};
static_assert(sizeof(Token) == 24);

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
