#include "lib/vexlwrite/tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vexlwrite {
namespace {

using namespace vexlsyntax;

// Records every write; fails the write whose number is failAt (from 1).
class recordingWriter final : public io::Writer {
 public:
  explicit recordingWriter(int failAt = 0) : failAt_(failAt) {}
  io::WriteResult Write(std::string_view data) override {
    writes.emplace_back(data);
    if (static_cast<int>(writes.size()) == failAt_) return {data.size() / 2, errors::New("disk full")};
    return {data.size(), {}};
  }
  std::vector<std::string> writes;

 private:
  int failAt_;
};

TEST(Tokens, EmptyListWritesNothing) {
  recordingWriter w;
  auto r = Tokens{}.WriteTo(w);
  EXPECT_EQ(r.n, 0);
  EXPECT_TRUE(r.err.ok());
  EXPECT_TRUE(w.writes.empty());
  EXPECT_EQ(Tokens{}.Bytes(), "");
}

TEST(Tokens, SpacesAreWrittenInChunksOfForty) {
  Tokens toks{NewToken(TokenIdent, "a", 100), NewToken(TokenIdent, "b", 0), NewToken(TokenIdent, "c", -3)};
  recordingWriter w;
  auto r = toks.WriteTo(w);
  ASSERT_TRUE(r.err.ok());
  std::vector<size_t> sizes;
  for (const auto& s : w.writes) sizes.push_back(s.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{40, 40, 20, 1, 1, 1}));
  EXPECT_EQ(r.n, 103);
  EXPECT_EQ(toks.Bytes(), std::string(100, ' ') + "abc");
}

TEST(Tokens, WriteErrors) {
  Tokens toks{NewToken(TokenIdent, "aa", 2), NewToken(TokenIdent, "bb", 1), NewToken(TokenIdent, "cc", 1)};
  {
    // A failed space write returns at once with the bytes so far.
    recordingWriter w(3);
    auto r = toks.WriteTo(w);
    EXPECT_EQ(r.err.Text(), "disk full");
    EXPECT_EQ(r.n, 2 + 2 + 0);
    EXPECT_EQ(w.writes.size(), 3u);
  }
  {
    // A failed token write ends the loop after that token.
    recordingWriter w(2);
    auto r = toks.WriteTo(w);
    EXPECT_EQ(r.err.Text(), "disk full");
    EXPECT_EQ(r.n, 2 + 1);
    EXPECT_EQ(w.writes.size(), 2u);
  }
}

TEST(Tokens, ColumnsCountGraphemeClusters) {
  struct Case {
    std::string bytes;
    int spaces;
    int64_t want;
  };
  for (const Case& c : std::vector<Case>{
           {"abc", 0, 3},
           {"e\xcc\x81", 0, 1},                                  // e + combining acute
           {"e\xcc\x81", 2, 3},                                  // spaces count too
           {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", 0, 1},  // emoji joined by ZWJ
           {"\r\n", 0, 1},
           {"x", -4, -3},
       }) {
    EXPECT_EQ(Tokens{NewToken(TokenIdent, c.bytes, c.spaces)}.Columns(), c.want) << c.bytes;
  }
  Tokens two{NewToken(TokenIdent, "ab", 1), NewToken(TokenEqual, "=", 1)};
  EXPECT_EQ(two.Columns(), 5);
}

TEST(Tokens, RecordsAreShared) {
  Tokens a{NewToken(TokenIdent, "x", 0)};
  Tokens b = a.BuildTokens({NewToken(TokenIdent, "y", 0)});
  ASSERT_EQ(b.size(), 2u);
  a[0]->SpacesBefore = 3;
  EXPECT_EQ(b.Bytes(), "y   x");
}

// A record made from text keeps its own copy of it; one read from a source
// views the source. A copy of a record is as independent as the original,
// and text assigned to a shared record shows in every list holding it.
TEST(Tokens, RecordBytesOwnOrViewTheirText) {
  std::string text = "name";
  TokenPtr made = NewToken(TokenIdent, text, 1);
  text.assign("other");
  EXPECT_EQ(made->Bytes, "name");

  Token copy = *made;
  made->Bytes = std::string("renamed");
  EXPECT_EQ(copy.Bytes, "name");
  EXPECT_EQ(made->Bytes, "renamed");
  EXPECT_NE(copy.Bytes.data(), made->Bytes.data());

  const std::string src = "a = b";
  Token viewed{TokenIdent, 0, tokenBytes::borrowed(std::string_view(src).substr(4, 1))};
  Token viewedCopy = viewed;
  EXPECT_EQ(viewedCopy.Bytes.data(), src.data() + 4);
  EXPECT_EQ(viewedCopy.Bytes, "b");
  // Assigning text to a viewing record gives it bytes of its own.
  viewed.Bytes = std::string_view(src).substr(0, 1);
  EXPECT_NE(viewed.Bytes.data(), src.data());
  EXPECT_EQ(viewed.Bytes, "a");

  Tokens a{made};
  Tokens b = a.BuildTokens({NewToken(TokenIdent, "x", 0)});
  made->Bytes = "";
  EXPECT_EQ(b.Bytes(), "x ");
  EXPECT_TRUE(Token{}.Bytes.empty());
}

// Tokens hold a few pointers inside the list and the rest on the heap: every
// operation gives what a vector gives, across that boundary and when its
// arguments point into the list itself.
TEST(Tokens, ListOperationsMatchAVector) {
  std::vector<TokenPtr> pool;
  for (int i = 0; i < 8; ++i) pool.push_back(NewToken(TokenIdent, std::string(1, static_cast<char>('a' + i))));
  uint64_t seed = 7;
  auto next = [&](size_t n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>(seed >> 33) % n;
  };
  Tokens got;
  std::vector<TokenPtr> want;
  for (int step = 0; step < 4000; ++step) {
    size_t at = next(want.size() + 1);
    switch (next(10)) {
      case 0:
      case 1:
        got.push_back(pool[next(pool.size())]);
        want.push_back(got.back());
        break;
      case 2: {  // a copy of one of its own elements, anywhere
        if (want.empty()) break;
        size_t from = next(want.size());
        got.insert(got.begin() + static_cast<std::ptrdiff_t>(at), got[from]);
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), want[from]);
        break;
      }
      case 3: {  // a run of its own elements, anywhere
        size_t from = next(want.size() + 1);
        size_t n = next(want.size() - from + 1);
        got.insert(got.begin() + static_cast<std::ptrdiff_t>(at), got.begin() + static_cast<std::ptrdiff_t>(from),
                   got.begin() + static_cast<std::ptrdiff_t>(from + n));
        std::vector<TokenPtr> run(want.begin() + static_cast<std::ptrdiff_t>(from),
                                  want.begin() + static_cast<std::ptrdiff_t>(from + n));
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
        break;
      }
      case 4: {
        size_t n = next(want.size() - at + 1);
        got.erase(got.begin() + static_cast<std::ptrdiff_t>(at), got.begin() + static_cast<std::ptrdiff_t>(at + n));
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(at), want.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 5: {
        Tokens moved(std::move(got));
        EXPECT_TRUE(got.empty());
        got = next(2) ? Tokens(moved) : std::move(moved);
        break;
      }
      case 6:
        got.resize(at);
        want.resize(at);
        break;
      case 7:
        if (want.size() > 12) {
          got.clear();
          want.clear();
        }
        break;
      case 8:
        if (!want.empty()) {
          got.pop_back();
          want.pop_back();
        }
        break;
      case 9:
        got.reserve(next(16));
        break;
    }
    ASSERT_EQ(got.size(), want.size()) << "step " << step;
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "step " << step << ", element " << i;
  }
  // Every pointer the lists held is given back.
  got.clear();
  want.clear();
  for (const auto& t : pool) EXPECT_EQ(t.use_count(), 1);
}

}  // namespace
}  // namespace vexlwrite
