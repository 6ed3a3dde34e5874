#include "lib/vexlwrite/tokens.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vexlwrite
