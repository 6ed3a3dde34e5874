/*
 * Checks the scanner by turning each token into one line of text and comparing whole lists of such
 * lines. A table of sources with their expected lines covers the token kinds, widths and stopping
 * rules, and separate tests cover a start position other than the beginning, token views into the
 * source, the names of kinds and reading past the end through the parser's peeker.
 */
#include "lib/vexljson/scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/vexljson/parser.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

// One token as `tokenString "\"a\"" 1,1-1,4@0-3`.
std::vector<std::string> lex(std::string_view src, vexl::Pos start = {1, 1, 0}) {
  std::vector<std::string> out;
  // Columns count from 1 and bytes from 0, and both ends are exclusive, so a one-byte token at the
  // start reads 1,1-1,2@0-1.
  for (const token& t : scan(src, pos{"t.json", start})) {
    const vexl::Range& r = t.Range;
    EXPECT_EQ(r.Filename, "t.json");
    out.push_back(text::Sprintf("%s %q %d,%d-%d,%d@%d-%d", String(t.Type), t.Bytes, r.Start.Line, r.Start.Column,
                                r.End.Line, r.End.Column, r.Start.Byte, r.End.Byte));
  }
  return out;
}

// The want lines are in scan order and include the closing tokenEOF.
struct ScanCase {
  std::string name;
  std::string src;
  std::vector<std::string> want;
};

const ScanCase kCases[] = {
    {"empty", "", {R"(tokenEOF "" 1,1-1,1@0-0)"}},
    {"blank", " \n ", {R"(tokenEOF "" 2,2-2,2@3-3)"}},
    {"punctuation", "{}[],:=",
     {R"(tokenBraceO "{" 1,1-1,2@0-1)", R"(tokenBraceC "}" 1,2-1,3@1-2)", R"(tokenBrackO "[" 1,3-1,4@2-3)",
      R"(tokenBrackC "]" 1,4-1,5@3-4)", R"(tokenComma "," 1,5-1,6@4-5)", R"(tokenColon ":" 1,6-1,7@5-6)",
      R"(tokenEquals "=" 1,7-1,8@6-7)", R"(tokenEOF "" 1,8-1,8@7-7)"}},
    {"a tab is two columns, a space one", " \t{",
     {R"(tokenBraceO "{" 1,4-1,5@2-3)", R"(tokenEOF "" 1,5-1,5@3-3)"}},
    {"a carriage return is a byte but no column", "{\r\n\r}",
     {R"(tokenBraceO "{" 1,1-1,2@0-1)", R"(tokenBraceC "}" 2,1-2,2@4-5)", R"(tokenEOF "" 2,2-2,2@5-5)"}},
    {"numbers are runs of number bytes, unchecked", "-1.5e-3 +.1..e 01,- 2E+",
     {R"(tokenNumber "-1.5e-3" 1,1-1,8@0-7)", R"(tokenNumber "+.1..e" 1,9-1,15@8-14)",
      R"(tokenNumber "01" 1,16-1,18@15-17)", R"(tokenComma "," 1,18-1,19@17-18)",
      R"(tokenNumber "-" 1,19-1,20@18-19)", R"(tokenNumber "2E+" 1,21-1,24@20-23)",
      R"(tokenEOF "" 1,24-1,24@23-23)"}},
    {"e never starts a number", "e5",
     {R"(tokenKeyword "e" 1,1-1,2@0-1)", R"(tokenNumber "5" 1,2-1,3@1-2)", R"(tokenEOF "" 1,3-1,3@2-2)"}},
    {"keywords are letters and underscores; a digit ends one", "not_a_word1 True",
     {R"(tokenKeyword "not_a_word" 1,1-1,11@0-10)", R"(tokenNumber "1" 1,11-1,12@10-11)",
      R"(tokenKeyword "True" 1,13-1,17@12-16)", R"(tokenEOF "" 1,17-1,17@16-16)"}},
    {"escaped quote and backslash", R"("a\"b" "c\\" d)",
     {R"(tokenString "\"a\\\"b\"" 1,1-1,7@0-6)", R"(tokenString "\"c\\\\\"" 1,8-1,13@7-12)",
      R"(tokenKeyword "d" 1,14-1,15@13-14)", R"(tokenEOF "" 1,15-1,15@14-14)"}},
    {"a grapheme cluster is one column in a string", "\"e\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\" 1",
     {"tokenString " + text::Quote("\"e\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\"") + " 1,1-1,5@0-13",
      R"(tokenNumber "1" 1,6-1,7@14-15)",
      R"(tokenEOF "" 1,7-1,7@15-15)"}},
    {"a raw tab ends a string", "\"a\tb\"",
     {R"(tokenString "\"a" 1,1-1,3@0-2)", R"(tokenKeyword "b" 1,5-1,6@3-4)", R"(tokenString "\"" 1,6-1,7@4-5)",
      R"(tokenEOF "" 1,7-1,7@5-5)"}},
    {"a raw line feed ends a string", "\"a\nb\"",
     {R"(tokenString "\"a" 1,1-1,3@0-2)", R"(tokenKeyword "b" 2,1-2,2@3-4)", R"(tokenString "\"" 2,2-2,3@4-5)",
      R"(tokenEOF "" 2,3-2,3@5-5)"}},
    {"an unterminated string runs to the end", R"("abc\")",
     {R"(tokenString "\"abc\\\"" 1,1-1,7@0-6)", R"(tokenEOF "" 1,7-1,7@6-6)"}},
    {"a slash stops the scan", "{} // note\n{",
     {R"(tokenBraceO "{" 1,1-1,2@0-1)", R"(tokenBraceC "}" 1,2-1,3@1-2)", R"(tokenInvalid "/" 1,4-1,5@3-4)",
      R"(tokenEOF "" 1,5-1,5@4-4)"}},
    {"a non-ASCII letter stops the scan at its first byte", "[\xC3\xA9]",
     {R"(tokenBrackO "[" 1,1-1,2@0-1)", R"(tokenInvalid "\xc3" 1,2-1,3@1-2)", R"(tokenEOF "" 1,3-1,3@2-2)"}},
    {"a byte-order mark is an invalid byte", "\xEF\xBB\xBF{}",
     {R"(tokenInvalid "\xef" 1,1-1,2@0-1)", R"(tokenEOF "" 1,2-1,2@1-1)"}},
};

TEST(Scan, Cases) {
  for (const ScanCase& c : kCases) {
    // The matcher compares length and order as well, so an extra or missing token fails; the name
    // tells which row did.
    EXPECT_THAT(lex(c.src), ::testing::ElementsAreArray(c.want)) << c.name;
  }
}

// The space moves the start from column 7, byte 40 to column 8, byte 41. After the line feed the
// column is 1 again, not the 7 the scan began with.
TEST(Scan, StartsAtTheGivenPosition) {
  EXPECT_THAT(lex(" {\n}", vexl::Pos{3, 7, 40}),
              ::testing::ElementsAre(R"(tokenBraceO "{" 3,8-3,9@41-42)", R"(tokenBraceC "}" 4,1-4,2@43-44)",
                                     R"(tokenEOF "" 4,2-4,2@44-44)"));
}

TEST(Scan, TokenBytesPointIntoTheSource) {
  // A named string, because the tokens only view it and a temporary would be gone before the
  // checks below.
  const std::string src = R"({"a": 12})";
  tokens toks = scan(src, pos{"t.json", {1, 1, 0}});
  // The six are the brace, "a", the colon, 12, the closing brace and the end token.
  ASSERT_EQ(toks.size(), 6U);
  for (const token& t : toks) {
    // The end token has a default view whose data pointer is null, so the pointer check would fail
    // for it.
    if (t.Type == tokenEOF) continue;
    // The byte offset serves as an index into src only because the scan starts at byte 0.
    EXPECT_EQ(t.Bytes.data(), src.data() + t.Range.Start.Byte);
    EXPECT_EQ(static_cast<int64_t>(t.Bytes.size()), t.Range.End.Byte - t.Range.Start.Byte);
  }
}

// The list holds just two tokens, yet three Reads and a Peek follow: the end token is given again
// instead of running off the list.
TEST(Peeker, ReadingAtTheEndKeepsGivingTheEndToken) {
  tokens toks = scan("1", pos{"t.json", {1, 1, 0}});
  peeker p(toks);
  EXPECT_EQ(p.Read().Type, tokenNumber);
  EXPECT_EQ(p.Read().Type, tokenEOF);
  EXPECT_EQ(p.Read().Type, tokenEOF);
  EXPECT_EQ(p.Peek().Type, tokenEOF);
}

TEST(TokenType, Names) {
  EXPECT_EQ(String(tokenBraceO), "tokenBraceO");
  // No kind has the value 5, so the name lookup falls through to the numeric form.
  EXPECT_EQ(String(static_cast<tokenType>(5)), "tokenType(5)");
}

}  // namespace
}  // namespace vexljson
