/*
 * Tests the names of token types and the diagnostics for tokens the language rejects. The
 * diagnostic tests run real scanner output through the check helper, which flattens each
 * diagnostic into a Report of summary, detail and covered source bytes, so that whole lists can be
 * compared by value. Messages are matched in full, which means that a change of wording in the
 * checker needs the same change in the constants here. Some tests also scan the source again to
 * see that no byte was lost from the tokens.
 */
#include "lib/vexlsyntax/token.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lib/vexlsyntax/scanner.h"
#include "platform/text/format.h"

namespace vexlsyntax {
namespace {

// 73 is the character code of 'I', the value of TokenIdent, while 5 and -1 belong to no enumerator
// and take the numeric fallback, one from between two table entries and one from below the first.
TEST(TokenType, Names) {
  EXPECT_EQ(String(static_cast<TokenType>(73)), "TokenIdent");
  EXPECT_EQ(String(static_cast<TokenType>(5)), "TokenType(5)");
  EXPECT_EQ(String(static_cast<TokenType>(-1)), "TokenType(-1)");
  EXPECT_EQ(GoString(static_cast<TokenType>(73)), "vexlsyntax.TokenIdent");
  EXPECT_EQ(String(TokenNil), "TokenNil");
  EXPECT_EQ(String(TokenBadUTF8), "TokenBadUTF8");
  EXPECT_EQ(String(TokenTemplateSeqEnd), "TokenTemplateSeqEnd");
  // Takes each path through FormatValue: plain names, the qualified name for %#v, and the number
  // for %d, where 0x2404 is 9220.
  EXPECT_EQ(text::Sprintf("%v %s %#v %d", TokenOQuote, TokenCQuote, TokenEOF, TokenEOF),
            "TokenOQuote TokenCQuote vexlsyntax.TokenEOF 9220");
}

TEST(TokenType, ExactlyTheNamedValues) {
  // The name table holds 55 entries, one per value: count the values in
  // the range they span that have a name.
  std::set<std::string> names;
  int named = 0;
  for (int32_t v = 0; v <= TokenBadUTF8; ++v) {
    std::string s = String(static_cast<TokenType>(v));
    if (s.starts_with("TokenType(")) continue;
    ++named;
    names.insert(s);
  }
  EXPECT_EQ(named, 55);
  // named counts values and the set counts different texts, so equal totals show that no two
  // values share a name.
  EXPECT_EQ(names.size(), 55u);
}

// Owns copies of its texts, so a report stays usable after the diagnostics and the source it came
// from are gone.
struct Report {
  std::string summary;
  std::string detail;
  std::string bytes;  // of the token the subject covers

  friend bool operator==(const Report&, const Report&) = default;
  // Lets a failed comparison print readable text; the bytes are quoted because they may be control
  // characters or broken UTF-8.
  friend std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << r.summary << " | " << r.detail << " | " << text::Quote(r.bytes);
  }
};

// Scans src and returns its reports in token order. Scanning starts at byte 0, so the offsets in a
// subject index src directly and SliceBytes gives the text of the offending token.
std::vector<Report> check(std::string_view src) {
  Tokens toks = scanTokens(src, "t.vexl", vexl::Pos{1, 1, 0}, scanNormal);
  std::vector<Report> out;
  for (const auto& d : checkInvalidTokens(toks)) {
    EXPECT_EQ(d->Severity, vexl::DiagError);
    EXPECT_TRUE(d->Subject.has_value());
    EXPECT_FALSE(d->Context.has_value());
    out.push_back(Report{d->Summary, d->Detail, std::string(d->Subject->SliceBytes(src))});
  }
  return out;
}

const std::string kBitwise = "Unsupported operator";
const std::string kChar = "Invalid character";
const std::string kNotUsed = "This character is not used within the language.";
const std::string kCurly =
    "\"Curly quotes\" are not valid here. These can sometimes be inadvertently introduced when sharing code via "
    "documents or discussion forums. It might help to replace the character with a \"straight quote\".";
const std::string kSingle = "Single quotes are not valid. Use double quotes (\") to enclose strings.";
const std::string kSemicolon =
    "The \";\" character is not valid. Use newlines to separate arguments and blocks, and commas to separate items "
    "in collection values.";
const std::string kBacktick =
    "The \"`\" character is not valid. To create a multi-line string, use the \"heredoc\" syntax, like \"<<EOT\".";
// The bytes are left empty here because they differ from case to case; encoding fills them in on a
// copy.
const Report kEncoding{"Invalid character encoding",
                       "All input files must be UTF-8 encoded. Ensure that UTF-8 encoding is selected in your editor.",
                       ""};

Report encoding(std::string bytes) {
  Report r = kEncoding;
  r.bytes = std::move(bytes);
  return r;
}

TEST(CheckInvalidTokens, NothingForValidInput) {
  EXPECT_THAT(check(""), testing::IsEmpty());
  EXPECT_THAT(check("a = \"x${b}\" # c\n"), testing::IsEmpty());
}

// The source has five operators. The closing & gets no report although only one & came before it,
// since the limit counts all the operators together.
TEST(CheckInvalidTokens, BitwiseOperatorsAtMostFour) {
  EXPECT_THAT(check("x = 1 & 2 | 3 ^ 4 ~ 5 & 6"),
              testing::ElementsAre(
                  Report{kBitwise, "Bitwise operators are not supported. Did you mean boolean AND (\"&&\")?", "&"},
                  Report{kBitwise, "Bitwise operators are not supported. Did you mean boolean OR (\"||\")?", "|"},
                  Report{kBitwise, "Bitwise operators are not supported.", "^"},
                  Report{kBitwise, "Bitwise operators are not supported. Did you mean boolean NOT (\"!\")?", "~"}));
}

// Six apostrophes give two reports, for the first and the third. The fifth backtick would open a
// third pair and is passed over, as are the second semicolon and the second bad byte.
TEST(CheckInvalidTokens, PairedAndFirstOnlyCharacters) {
  EXPECT_THAT(check("'a' 'b' 'c'"),
              testing::ElementsAre(Report{kChar, kSingle, "'"}, Report{kChar, kSingle, "'"}));
  EXPECT_THAT(check("`a` `b` `"), testing::ElementsAre(Report{kChar, kBacktick, "`"}, Report{kChar, kBacktick, "`"}));
  EXPECT_THAT(check("a; b;"), testing::ElementsAre(Report{kChar, kSemicolon, ";"}));
  EXPECT_THAT(check("\xff a \xfe"), testing::ElementsAre(encoding("\xff")));
}

// Unlike the other repeated characters, each line break inside quotes is reported, and a carriage
// return with its line feed counts as one break of two bytes.
TEST(CheckInvalidTokens, QuotedNewlineEveryOne) {
  const std::string detail =
      "Quoted strings may not be split over multiple lines. To produce a multi-line string, either use the \\n "
      "escape to represent a newline character or use the \"heredoc\" multi-line template syntax.";
  EXPECT_THAT(check("\"a\nb\r\nc\""), testing::ElementsAre(Report{"Invalid multi-line string", detail, "\n"},
                                                           Report{"Invalid multi-line string", detail, "\r\n"}));
}

// Each stray character: reported, and kept as a token of its own bytes.
struct StrayCase {
  // The test puts this between "a " and " b". It can be longer than the bytes in want, which cover
  // only the first reported token: "\xe2\x82" is reported as "\xe2".
  std::string src;
  Report want;
};

// Must stay below the string constants and kEncoding: they are initialized at run time in the
// order they are written, and this table copies from them.
const StrayCase kStray[] = {
    {"\u201c", {kChar, kCurly, "\u201c"}},
    {"\u201d", {kChar, kCurly, "\u201d"}},
    {"\u2018", {kChar, kNotUsed, "\u2018"}},
    {"\u2019", {kChar, kNotUsed, "\u2019"}},
    {"\r", {kChar, kNotUsed, "\r"}},
    {"$", {kChar, kNotUsed, "$"}},
    {"@", {kChar, kNotUsed, "@"}},
    {"\\", {kChar, kNotUsed, "\\"}},
    {"\x7f", {kChar, kNotUsed, "\x7f"}},
    {"\x01", {kChar, kNotUsed, "\x01"}},
    {"\u00a0", {kChar, kNotUsed, "\u00a0"}},
    {"\u200d", {kChar, kNotUsed, "\u200d"}},
    {"\ufeff", {kChar, kNotUsed, "\ufeff"}},
    // Only the shape of UTF-8 is tested: overlong forms, encoded surrogates
    // and values past U+10FFFF are whole (unused) characters.
    {"\xc0\x80", {kChar, kNotUsed, "\xc0\x80"}},
    {"\xed\xa0\x80", {kChar, kNotUsed, "\xed\xa0\x80"}},
    {"\xf4\x90\x80\x80", {kChar, kNotUsed, "\xf4\x90\x80\x80"}},
    // Bad bytes, one token each: a lone continuation byte, a lead byte
    // without (enough) continuation bytes, bytes that never lead.
    {"\x80", encoding("\x80")},
    {"\xbf", encoding("\xbf")},
    {"\xc3", encoding("\xc3")},
    {"\xc3(", encoding("\xc3")},
    {"\xe2\x82", encoding("\xe2")},
    {"\xf0\x9f\x98", encoding("\xf0")},
    {"\xf8\x88\x80\x80\x80", encoding("\xf8")},
    {"\xfe", encoding("\xfe")},
    {"\xff", encoding("\xff")},
};

TEST(CheckInvalidTokens, StrayCharacters) {
  for (const StrayCase& c : kStray) {
    SCOPED_TRACE(text::Quote(c.src));
    std::string src = "a " + c.src + " b";
    std::vector<Report> got = check(src);
    // Fatal on failure, because the next line reads the first element.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
    // The stray bytes become tokens of their own; the words around them
    // survive.
    Tokens toks = scanTokens(src, "t.vexl", vexl::Pos{1, 1, 0}, scanNormal);
    // The least possible list is a, one stray token, b and TokenEOF, which makes the indexes below
    // valid.
    ASSERT_GE(toks.size(), 4u);
    EXPECT_EQ(toks.front().Bytes, "a");
    EXPECT_EQ(toks[toks.size() - 2].Bytes, "b");
    std::string stray;
    // Starts after a and stops before b and TokenEOF, leaving just the tokens made from the stray
    // bytes.
    for (size_t i = 1; i + 2 < toks.size(); ++i) {
      // TokenOParen is allowed for the "\xc3(" case, where the parenthesis after the bad byte is a
      // token in its own right.
      EXPECT_TRUE(toks[i].Type == TokenInvalid || toks[i].Type == TokenBadUTF8 || toks[i].Type == TokenOParen)
          << String(toks[i].Type);
      stray += toks[i].Bytes;
    }
    // A case may be split into several tokens; joined in order they must give back exactly the
    // bytes put in.
    EXPECT_EQ(stray, c.src);
  }
}

TEST(CheckInvalidTokens, UnterminatedConstructsAreLeftToTheParser) {
  // The scanner and the check stay quiet about open constructs; every byte
  // is still in a token.
  for (std::string src : {"a = \"open", "a = <<EOT\ntext\n", "a = \"${ b", "/* open"}) {
    SCOPED_TRACE(text::Quote(src));
    EXPECT_THAT(check(src), testing::IsEmpty());
    Tokens toks = scanTokens(src, "t.vexl", vexl::Pos{1, 1, 0}, scanNormal);
    ASSERT_EQ(toks.back().Type, TokenEOF);
    // An end token that starts at the length of the source shows that the scanner read to the end
    // despite the open construct.
    EXPECT_EQ(toks.back().Range.Start.Byte, static_cast<int64_t>(src.size()));
  }
}

}  // namespace
}  // namespace vexlsyntax
