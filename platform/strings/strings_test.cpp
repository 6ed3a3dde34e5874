/*
 * Exercises the byte-wise helpers mainly at the edges of their ranges: characters next to the
 * letters and digits, bytes above ASCII, empty input and missing line endings. Join is checked as
 * the inverse of Split, and HexValue as the inverse of HexDigit.
 */
#include "platform/strings/strings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

TEST(ASCIICase, LowersOnlyASCIILettersAndFoldsOnlyThem) {
  // "@" and "[" sit just outside A-Z, and "`" just before a-z, so a range check off by one would
  // change them.
  EXPECT_EQ(strings::ToLowerASCII("Content-Type: ÄB@[`Z"), "content-type: Äb@[`z");
  EXPECT_TRUE(strings::EqualFoldASCII("X-Zorvath-Token", "x-zorvath-TOKEN"));
  // Both letters take two bytes in UTF-8, so the comparison fails on a byte and not on the length.
  EXPECT_FALSE(strings::EqualFoldASCII("Ä", "ä"));
  EXPECT_FALSE(strings::EqualFoldASCII("ab", "abc"));
  EXPECT_FALSE(strings::EqualFoldASCII("@", "`"));  // 0x40 and 0x60 are not a case pair
}

TEST(Trim, Table) {
  struct Case {
    // The expected columns belong to TrimSpace, TrimRightSpace and TrimRight with " \t". In "a
    // \r\n" the last one removes nothing, because the final "\n" is not in its cutset.
    std::string_view in, space, right, blanks;
  } cases[] = {
      {"", "", "", ""},
      {" \t\n\v\f\r", "", "", " \t\n\v\f\r"},
      {"  a b \t", "a b", "  a b", "  a b"},
      {"a \r\n", "a", "a", "a \r\n"},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},  // no-break space is not ASCII
      {" \xff ", "\xff", " \xff", " \xff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strings::TrimSpace(c.in), c.space) << c.in;
    EXPECT_EQ(strings::TrimRightSpace(c.in), c.right) << c.in;
    EXPECT_EQ(strings::TrimRight(c.in, " \t"), c.blanks) << c.in;
  }
  EXPECT_EQ(strings::TrimRight("a b \t", " \t"), "a b");
  EXPECT_EQ(strings::TrimLeft("--a-", "-"), "a-");
  EXPECT_EQ(strings::Trim("--a-", "-"), "a");
  EXPECT_EQ(strings::Trim("---", "-"), "");
}

TEST(Split, NSeparatorsGiveNPlusOnePieces) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(strings::Split("", '.'), V{""});
  EXPECT_EQ(strings::Split("a", '.'), V{"a"});
  EXPECT_EQ(strings::Split("a.b", '.'), (V{"a", "b"}));
  EXPECT_EQ(strings::Split(".a..", '.'), (V{"", "a", "", ""}));
}

TEST(Join, PutsTheSeparatorBetweenEachTwo) {
  EXPECT_EQ(strings::Join(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(strings::Join(std::vector<std::string>{"a"}, ", "), "a");
  // An empty element still gets its separators, hence the two dots.
  EXPECT_EQ(strings::Join(std::vector<std::string_view>{"a", "", "c"}, "."), "a..c");
  EXPECT_EQ(strings::Join(strings::Split("x/y/z", '/'), "/"), "x/y/z");
}

TEST(Hex, DigitsBothWays) {
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(strings::HexValue(strings::HexDigit(v)), v);
    EXPECT_EQ(strings::HexValue(static_cast<char>(std::toupper(strings::HexDigit(v)))), v);
  }
  // Most of these are the direct neighbours of the three digit ranges: "/" and ":" around 0-9, "@"
  // before A, "`" before a, "g" and "G" after f and F.
  for (char c : std::string_view("gG/:@`\x80 ")) {
    EXPECT_EQ(strings::HexValue(c), -1) << int(c);
    EXPECT_FALSE(strings::IsHexDigit(c));
  }
  // The explicit length is needed because the text begins with a zero byte, where a view made from
  // the pointer alone would stop.
  EXPECT_EQ(strings::EncodeHex(std::string_view("\x00\x0f\xf0\xff", 4)), "000ff0ff");
  EXPECT_EQ(strings::EncodeHex(""), "");
}

// The "\n" row must give one empty line and the "" row none, so an empty line may not be taken for
// the end.
TEST(Lines, EndingsAndTheLastLine) {
  using V = std::vector<std::string_view>;
  struct Case {
    std::string_view in;
    V want;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a\rb\r"}},  // a CR alone ends no line and is kept
      {"\r\n\r\n", {"", ""}},
      {"x\n\ny", {"x", "", "y"}},
  };
  for (const auto& c : cases) {
    V got;
    for (std::string_view line : strings::Lines(c.in)) got.push_back(line);
    EXPECT_EQ(got, c.want) << c.in;
  }
}

}  // namespace
