/*
 * Covers both steps of reading a string literal: the cut into pieces, then the decoding with its
 * diagnostics. The decoding runs from a table of inputs, each with the token type that decides
 * whether a backslash starts an escape. Tokens come from one helper that places them partway into
 * a file, so the position checks show that offsets are counted from the token's start. A death
 * test covers a token type the parser does not accept.
 */
#include "lib/vexlsyntax/strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/format.h"

namespace vexlsyntax {
namespace {

TEST(ScanStringLit, Pieces) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(scanStringLit("$$${", true), (V{"$$", "$", "{"}));
  EXPECT_EQ(scanStringLit("%%{%%%", false), (V{"%%{", "%%", "%"}));
  // When quoted, the backslash takes "$" as its selector, so the brace after it is left as literal
  // text.
  EXPECT_EQ(scanStringLit("\\${", true), (V{"\\$", "{"}));
  EXPECT_EQ(scanStringLit("\\${", false), (V{"\\", "$", "{"}));
  EXPECT_EQ(scanStringLit("a\\tb", true), (V{"a", "\\t", "b"}));
  EXPECT_EQ(scanStringLit("a\\tb", false), (V{"a\\tb"}));
  EXPECT_EQ(scanStringLit("a\r\nb\rc\n", false), (V{"a", "\r\n", "b", "\r", "c", "\n"}));
  EXPECT_EQ(scanStringLit("\\u12345\\U1F600x", true), (V{"\\u1234", "5", "\\U1F600", "x"}));
  EXPECT_EQ(scanStringLit("\\\xc3\xa9!", true), (V{"\\\xc3\xa9", "!"}));
  // A backslash before a continuation byte stands alone; before a broken
  // character it ends the splitting.
  EXPECT_EQ(scanStringLit("\\\x80x", true), (V{"\\", "\x80x"}));
  // 0xC3 announces two bytes, but "(" is no continuation byte. Splitting ends there, so the "\n"
  // escape that follows stays uncut.
  EXPECT_EQ(scanStringLit("\\\xc3(\\n", true), (V{"\\\xc3", "(\\n"}));
  // 0xE2 announces three bytes and only two are present; the empty rest is still given as a piece.
  EXPECT_EQ(scanStringLit("a\\\xe2\x82", true), (V{"a", "\\\xe2\x82", ""}));
  EXPECT_EQ(scanStringLit("", true), V{});
}

// The end counts a column for each byte, which has no effect on the results, as
// ParseStringLiteralToken takes only the start and the file name from the token's range.
Token tok(TokenType type, std::string_view bytes) {
  // Starts at line 2, column 3, byte 10 of a file.
  vexl::Range r{"s.vexl", {2, 3, 10}, {2, 3 + static_cast<int>(bytes.size()), 10 + static_cast<int>(bytes.size())}};
  return Token{type, bytes, r};
}

// details holds the Detail of each expected error in source order, and is empty when the input
// decodes without one.
struct EscapeCase {
  std::string in;
  TokenType type;
  std::string text;
  std::vector<std::string> details;
};

const std::string kFourDigits = "The \\u escape sequence must be followed by four hexadecimal digits.";
const std::string kEightDigits = "The \\U escape sequence must be followed by eight hexadecimal digits.";
const std::string kLoneBackslash = "Backslash must be followed by an escape sequence selector character.";

// Some inputs appear under both token types to show the difference: \n becomes a line break when
// quoted and stays two characters otherwise.
const EscapeCase kEscapes[] = {
    {"a\\nb", TokenQuotedLit, "a\nb", {}},
    {"a\\nb", TokenStringLit, "a\\nb", {}},
    {"\\r\\t\\\"\\\\", TokenQuotedLit, "\r\t\"\\", {}},
    {"\\u00e9\\u00E9", TokenQuotedLit, "\u00e9\u00e9", {}},
    {"\\U0001F600\\U0001f600", TokenQuotedLit, "\U0001F600\U0001F600", {}},
    {"\\u0041\\U00000042", TokenQuotedLit, "AB", {}},
    {"\\u12", TokenQuotedLit, "\\u12", {kFourDigits}},
    {"\\uZ", TokenQuotedLit, "\\uZ", {kFourDigits}},
    {"\\U1F600", TokenQuotedLit, "\\U1F600", {kEightDigits}},
    {"\\uD800", TokenQuotedLit, "\\uD800", {"Cannot encode character U+d800 in UTF-8."}},
    {"\\U00110000", TokenQuotedLit, "\\U00110000", {"Cannot encode character U+110000 in UTF-8."}},
    {"\\x", TokenQuotedLit, "x", {"The symbol \"x\" is not a valid escape sequence selector."}},
    {"\\\xc3\xa9", TokenQuotedLit, "\xc3\xa9", {"The symbol \"\xc3\xa9\" is not a valid escape sequence selector."}},
    {"ab\\", TokenQuotedLit, "ab\\", {kLoneBackslash}},
    {"\\\x80", TokenQuotedLit, "\\\x80", {kLoneBackslash}},
    {"\\x", TokenStringLit, "\\x", {}},
    {"$${a}", TokenQuotedLit, "${a}", {}},
    {"$${a}", TokenStringLit, "${a}", {}},
    {"%%{a}", TokenQuotedLit, "%{a}", {}},
    {"%%{a}", TokenStringLit, "%{a}", {}},
    {"$$ %% $$${", TokenQuotedLit, "$$ %% $$${", {}},
    {"\\u12 \\q", TokenQuotedLit, "\\u12 q", {kFourDigits, "The symbol \"q\" is not a valid escape sequence selector."}},
};

TEST(ParseStringLiteralToken, Escapes) {
  for (const EscapeCase& c : kEscapes) {
    SCOPED_TRACE(text::Quote(c.in) + " as " + String(c.type));
    StringLiteral got = ParseStringLiteralToken(tok(c.type, c.in));
    EXPECT_EQ(got.Text, c.text);
    std::vector<std::string> details;
    for (const auto& d : got.Diags) {
      EXPECT_EQ(d->Severity, vexl::DiagError);
      EXPECT_EQ(d->Summary, "Invalid escape sequence");
      EXPECT_FALSE(d->Context.has_value());
      details.push_back(d->Detail);
    }
    EXPECT_EQ(details, c.details);
  }
}

TEST(ParseStringLiteralToken, SubjectCoversTheEscape) {
  StringLiteral got = ParseStringLiteralToken(tok(TokenQuotedLit, "ab\\qcd"));
  ASSERT_EQ(got.Diags.size(), 1u);
  const vexl::Range& r = *got.Diags[0]->Subject;
  EXPECT_EQ(r.Filename, "s.vexl");
  // "ab" moves the start from column 3, byte 10 to column 5, byte 12, and the two bytes of "\q"
  // put the end at 7 and 14.
  EXPECT_EQ(r.Start, (vexl::Pos{2, 5, 12}));
  EXPECT_EQ(r.End, (vexl::Pos{2, 7, 14}));

  // Columns count grapheme clusters; a line break moves to the next line.
  got = ParseStringLiteralToken(tok(TokenQuotedLit, "e\u0301\n\U0001F469\u200D\U0001F4BB\\uZ"));
  ASSERT_EQ(got.Diags.size(), 1u);
  EXPECT_EQ(got.Diags[0]->Subject->Start, (vexl::Pos{3, 2, 10 + 3 + 1 + 11}));
  EXPECT_EQ(got.Diags[0]->Subject->End, (vexl::Pos{3, 4, 10 + 3 + 1 + 11 + 2}));
  EXPECT_EQ(got.Text, "e\u0301\n\U0001F469\u200D\U0001F4BB\\uZ");
}

TEST(ParseStringLiteralTokenDeathTest, OtherTokenTypes) {
  EXPECT_DEATH(ParseStringLiteralToken(tok(TokenIdent, "a")),
               "ParseStringLiteralToken can only be used with TokenStringLit and TokenQuotedLit tokens");
}

}  // namespace
}  // namespace vexlsyntax
