#include "lib/vexlsyntax/peeker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vexlsyntax {

namespace {

[[noreturn]] void fatal(const std::string& msg) {
  std::fprintf(stderr, "%s\n", msg.c_str());
  std::abort();
}

// Tokens per piece over a token source: a piece of 80-byte tokens stays in
// the first-level cache between the scan that fills it and the parse that
// reads it.
constexpr size_t kPieceTokens = 256;

}  // namespace

void peeker::commentsToNewlines(Token* toks, size_t n) {
  for (Token *tok = toks, *end = toks + n; tok != end; ++tok) {
    if (tok->Type != TokenComment) continue;
    // A line comment ends with its line's newline, which then counts as
    // the line end; block comments and a comment at the end of input are
    // skipped.
    if (!tok->Bytes.empty() && tok->Bytes.back() == '\n') {
      tok->Type = TokenNewline;
      tok->Bytes = tok->Bytes.substr(tok->Bytes.size() - 1);
    }
  }
}

peeker::peeker(Tokens& tokens) {
  if (tokens.empty()) fatal("peeker over an empty token list");
  commentsToNewlines(tokens.data(), tokens.size());
  base_ = tokens.data();
  count_ = tokens.size();
  ended_ = true;
}

peeker::peeker(tokenSource& src) : src_(&src) {
  if (find(0) == nullptr) fatal("peeker over an empty token list");
}

peeker::~peeker() = default;

bool peeker::more() const {
  if (ended_) return false;
  bool fresh = pieces_.empty() || kPieceTokens - pieces_.back().count < 2;
  if (fresh) {
    std::unique_ptr<Token[]> toks;
    if (spare_.empty()) {
      toks = std::make_unique<Token[]>(kPieceTokens);
    } else {
      toks = std::move(spare_.back());
      spare_.pop_back();
    }
    pieces_.push_back(piece{first_ + count_, 0, std::move(toks)});
  }
  piece& p = pieces_.back();
  size_t got = src_->Next(p.toks.get() + p.count, kPieceTokens - p.count);
  if (got == 0) {
    // A source that ends without its TokenEOF: the tokens given are all.
    ended_ = true;
    if (fresh) {
      spare_.push_back(std::move(p.toks));
      pieces_.pop_back();
    }
    return false;
  }
  commentsToNewlines(p.toks.get() + p.count, got);
  p.count += got;
  base_ = p.toks.get();
  first_ = p.first;
  count_ = p.count;
  ended_ = base_[count_ - 1].Type == TokenEOF;
  return true;
}

const Token* peeker::findElsewhere(size_t i) const {
  if (i < first_) {
    for (size_t k = pieces_.size(); k-- > 0;) {
      const piece& p = pieces_[k];
      if (p.first <= i && i - p.first < p.count) return &p.toks[i - p.first];
    }
    fatal("peeker: a token asked for after Forget");
  }
  while (i >= first_ + count_) {
    if (!more()) return nullptr;
  }
  return base_ + (i - first_);
}

void peeker::Forget() {
  if (src_ == nullptr) return;
  peeked_ = nullptr;
  size_t keep = pos_ == 0 ? 0 : pos_ - 1;
  while (pieces_.size() > 1 && pieces_[1].first <= keep) {
    if (spare_.size() < 2) spare_.push_back(std::move(pieces_.front().toks));
    pieces_.erase(pieces_.begin());
  }
}

const Token& peeker::peekAfresh() const {
  size_t pos = pos_;
  peeked_ = &nextToken(pos);
  peekedEnd_ = pos;
  return *peeked_;
}

bool peeker::PopIncludeNewlines() {
  if (includeNewlines_.size() <= 1) fatal("PopIncludeNewlines with no matching push");
  bool v = includeNewlines_.back();
  includeNewlines_.pop_back();
  if (includeNewlines_.back() != including_) peeked_ = nullptr;
  including_ = includeNewlines_.back();
  return v;
}

void peeker::AssertEmptyIncludeNewlinesStack() const {
  if (includeNewlines_.size() == 1 && includeNewlines_[0]) return;
  std::string s = "[]bool{";
  for (size_t i = 0; i < includeNewlines_.size(); ++i) {
    if (i > 0) s += ", ";
    s += includeNewlines_[i] ? "true" : "false";
  }
  s += "}";
  fatal("non-empty IncludeNewlinesStack after parse: " + s);
}

}  // namespace vexlsyntax
