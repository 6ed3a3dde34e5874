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

}  // namespace

peeker::peeker(const Tokens& tokens) : tokens_(tokens) {
  if (tokens_.empty()) fatal("peeker over an empty token list");
}

const Token& peeker::nextToken(size_t& pos) const {
  for (;;) {
    if (pos >= tokens_.size()) {
      pos = tokens_.size();
      return tokens_.back();
    }
    const Token& tok = tokens_[pos++];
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

const Token& peeker::Peek() const {
  size_t pos = pos_;
  return nextToken(pos);
}

const Token& peeker::Read() {
  return nextToken(pos_);
}

vexl::Range peeker::PrevRange() const {
  if (pos_ == 0) return NextRange();
  return tokens_[pos_ - 1].Range;
}

bool peeker::PopIncludeNewlines() {
  if (includeNewlines_.size() <= 1) fatal("PopIncludeNewlines with no matching push");
  bool v = includeNewlines_.back();
  includeNewlines_.pop_back();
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
