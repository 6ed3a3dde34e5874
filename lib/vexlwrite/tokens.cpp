/*
 * Turns token lists into text, each token as its leading spaces followed by its bytes. Lists of
 * shared pointers and of raw pointers go through one loop, which feeds a recordWriter until a
 * write fails and returns its byte count and error. The forms that return a string run the same
 * path into memory and drop that result.
 */
#include "lib/vexlwrite/tokens.h"

#include <algorithm>

#include "platform/unicode/grapheme.h"

namespace vexlwrite {

namespace {

class stringWriter final : public io::Writer {
 public:
  explicit stringWriter(std::string& out) : out_(out) {}
  io::WriteResult Write(std::string_view data) override {
    out_.append(data);
    return {data.size(), {}};
  }

 private:
  std::string& out_;
};

}  // namespace

std::string Tokens::Bytes() const {
  std::string out;
  stringWriter w(out);
  WriteTo(w);
  return out;
}

std::string recordBytes(const TokenRecords& records) {
  size_t size = 0;
  // A negative count adds nothing, as put writes no spaces for it, so the reserved size matches
  // the output.
  for (const Token* t : records) size += static_cast<size_t>(std::max(t->SpacesBefore, 0)) + t->Bytes.size();
  std::string out;
  out.reserve(size);
  stringWriter w(out);
  writeRecords(records, w);
  return out;
}

int64_t Tokens::Columns() const {
  int64_t cols = 0;
  for (const auto& t : *this) {
    cols += t->SpacesBefore;
    cols += static_cast<int64_t>(unicode::GraphemeClusterCount(t->Bytes));
  }
  return cols;
}

bool recordWriter::put(const Token& t) {
  static constexpr std::string_view spaces = "                                        ";  // 40
  if (stopped_) return false;
  // Long runs go out in chunks: 90 spaces become writes of 40, 40 and 10.
  for (int n = t.SpacesBefore; n > 0; n -= static_cast<int>(spaces.size())) {
    auto r = w_.Write(spaces.substr(0, std::min<size_t>(static_cast<size_t>(n), spaces.size())));
    // Counted before the error check, so the total includes what a failing write still took.
    res_.n += static_cast<int64_t>(r.n);
    if (!r.err.ok()) {
      res_.err = r.err;
      stopped_ = true;
      return false;
    }
  }
  auto r = w_.Write(t.Bytes);
  res_.n += static_cast<int64_t>(r.n);
  // Until writing stops there is no error to replace.
  if (r.err.ok()) return true;
  res_.err = std::move(r.err);
  stopped_ = true;
  return false;
}

namespace {

template <class List>
WriteResult writeTokenList(const List& list, io::Writer& w) {
  recordWriter out(w);
  for (const auto& t : list) {
    if (!out.put(*t)) break;
  }
  return out.result();
}

}  // namespace

WriteResult Tokens::WriteTo(io::Writer& w) const { return writeTokenList(*this, w); }

WriteResult writeRecords(const TokenRecords& records, io::Writer& w) { return writeTokenList(records, w); }

void Tokens::appendTokens(Tokens& to) const { to.insert(to.end(), begin(), end()); }

void Tokens::appendRecords(TokenRecords& to) const {
  // Most lists of a tree hold no token or one: those never enter the loop.
  if (empty()) return;
  // Raw pointers share no ownership: the tokens must be kept alive elsewhere while the records are
  // used.
  to.push_back(front().get());
  for (size_t i = 1; i < size(); ++i) to.push_back((*this)[i].get());
}

}  // namespace vexlwrite
