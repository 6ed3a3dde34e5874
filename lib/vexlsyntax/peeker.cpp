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

// Tokens per piece over a token source.
constexpr size_t kPieceTokens = 4096;

}  // namespace

peeker::peeker(const Tokens& tokens) : tokens_(&tokens) {
  if (tokens_->empty()) fatal("peeker over an empty token list");
}

peeker::peeker(tokenSource& src) : src_(&src) {
  if (!has(0)) fatal("peeker over an empty token list");
}

peeker::~peeker() = default;

bool peeker::more() const {
  if (ended_) return false;
  if (pieces_.empty() || pieces_.back().toks->size() + 2 > pieces_.back().toks->capacity()) {
    std::unique_ptr<Tokens> toks;
    if (spare_.empty()) {
      toks = std::make_unique<Tokens>();
      toks->reserve(kPieceTokens);
    } else {
      toks = std::move(spare_.back());
      spare_.pop_back();
      toks->clear();
    }
    pieces_.push_back(piece{end_, std::move(toks)});
  }
  Tokens& out = *pieces_.back().toks;
  size_t before = out.size();
  if (!src_->Next(out)) ended_ = true;
  end_ += out.size() - before;
  return !ended_;
}

bool peeker::hasTaking(size_t i) const {
  while (i >= end_) {
    if (!more()) return i < end_;
  }
  return true;
}

size_t peeker::last() const { return (tokens_ != nullptr ? tokens_->size() : end_) - 1; }

const Token& peeker::atOlder(size_t i) const {
  for (size_t k = pieces_.size(); k-- > 0;) {
    const piece& p = pieces_[k];
    if (p.first <= i && i - p.first < p.toks->size()) return (*p.toks)[i - p.first];
  }
  fatal("peeker: a token asked for after Forget");
}

void peeker::Forget() {
  if (src_ == nullptr) return;
  peeked_ = nullptr;
  size_t keep = pos_ == 0 ? 0 : pos_ - 1;
  while (pieces_.size() > 1 && pieces_[1].first <= keep) {
    if (spare_.size() < 2) spare_.push_back(std::move(pieces_.front().toks));
    pieces_.erase(pieces_.begin());
  }
  commentNewlines_.erase(commentNewlines_.begin(), commentNewlines_.lower_bound(keep));
}

const Token& peeker::nextToken(size_t& pos) const {
  for (;;) {
    if (!has(pos)) {
      pos = last() + 1;
      return at(last());
    }
    const Token& tok = at(pos++);
    switch (tok.Type) {
      case TokenNewline:
        if (includingNewlines()) return tok;
        continue;
      case TokenComment:
        // A line comment ends with its line's newline, which then counts as
        // the line end; block comments and a comment at the end of input
        // are skipped.
        if (includingNewlines() && !tok.Bytes.empty() && tok.Bytes.back() == '\n') {
          auto [it, fresh] = commentNewlines_.try_emplace(pos - 1);
          if (fresh) it->second = Token{TokenNewline, tok.Bytes.substr(tok.Bytes.size() - 1), tok.Range};
          return it->second;
        }
        continue;
      default:
        return tok;
    }
  }
}

const Token& peeker::peekAfresh() const {
  size_t pos = pos_;
  peeked_ = &nextToken(pos);
  peekedEnd_ = pos;
  return *peeked_;
}

vexl::Range peeker::PrevRange() const {
  if (pos_ == 0) return NextRange();
  return at(pos_ - 1).Range;
}

bool peeker::PopIncludeNewlines() {
  if (includeNewlines_.size() <= 1) fatal("PopIncludeNewlines with no matching push");
  bool v = includeNewlines_.back();
  includeNewlines_.pop_back();
  peeked_ = nullptr;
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
