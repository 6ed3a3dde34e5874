/*
 * Feeds short sources to the scanner and compares the tokens and problem reports that come back.
 * The tables run through scanAll, which drains one Scanner into a scanned record; kinds then
 * flattens the tokens to strings, and the report positions are cut off so that a case lists
 * messages only. Exact positions, repeated reads at the end and a NUL in the middle have their own
 * tests, two of which drive a Scanner by hand because scanAll stops at the first Eof.
 */
#include "lib/vexl1/vexl/scanner/scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexl1::scanner {
namespace {

using token::Type;

struct scanned {
  std::vector<token::Token> tokens;  // up to, not including, the first Eof
  std::vector<std::string> reports;  // "line:column message"
};

// Installs the callback before the first Scan, so no report is missed, and checks for each source
// that ErrorCount agrees with the number of callbacks.
scanned scanAll(std::string_view src) {
  scanned out;
  Scanner s(src);
  s.Error = [&](const token::Pos& pos, const std::string& msg) { out.reports.push_back(pos.String() + " " + msg); };
  for (token::Token t = s.Scan(); t.Type != Type::Eof; t = s.Scan()) out.tokens.push_back(t);
  EXPECT_EQ(s.ErrorCount, static_cast<int>(out.reports.size()));
  return out;
}

// "TYPE text" for every token.
std::vector<std::string> kinds(const scanned& s) {
  std::vector<std::string> out;
  for (const auto& t : s.tokens) out.push_back(token::String(t.Type) + " " + t.Text);
  return out;
}

struct scanCase {
  std::string src;
  std::vector<std::string> tokens;
  std::vector<std::string> reports;  // messages only
};

class ScannerTable : public ::testing::TestWithParam<scanCase> {};

TEST_P(ScannerTable, Tokens) {
  const auto& c = GetParam();
  scanned s = scanAll(c.src);
  EXPECT_EQ(kinds(s), c.tokens) << c.src;
  std::vector<std::string> messages;
  // The position has no file name here and so no space: "1:3 illegal char" is cut after its first
  // space and leaves "illegal char".
  for (const auto& r : s.reports) messages.push_back(r.substr(r.find(' ') + 1));
  EXPECT_EQ(messages, c.reports) << c.src;
}

// A minus joins the number only when a digit follows directly, so "-.5" is two tokens. A leading 0
// means octal unless a point or exponent makes it a float: "08" is reported, "08.5" is not. A
// malformed number still comes out as one NUMBER token, and scanning resumes behind it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScannerTable,
    ::testing::Values(scanCase{"-5", {"NUMBER -5"}, {}}, scanCase{"- 5", {"SUB -", "NUMBER 5"}, {}},
                      scanCase{"-x", {"SUB -", "IDENT x"}, {}}, scanCase{"-.5", {"SUB -", "FLOAT .5"}, {}},
                      scanCase{"+5", {"ADD +", "NUMBER 5"}, {}}, scanCase{"0x1F", {"NUMBER 0x1F"}, {}},
                      scanCase{"0x", {"NUMBER 0x"}, {"illegal hexadecimal number"}},
                      scanCase{"0xg", {"NUMBER 0x", "IDENT g"}, {"illegal hexadecimal number"}},
                      scanCase{"017", {"NUMBER 017"}, {}}, scanCase{"08", {"NUMBER 08"}, {"illegal octal number"}},
                      scanCase{"09", {"NUMBER 09"}, {"illegal octal number"}},
                      scanCase{"018,", {"NUMBER 018", "COMMA ,"}, {"illegal octal number"}},
                      scanCase{"08.5", {"FLOAT 08.5"}, {}}, scanCase{"09e1", {"FLOAT 09e1"}, {}},
                      scanCase{"1.5e3", {"FLOAT 1.5e3"}, {}}, scanCase{"1e3", {"FLOAT 1e3"}, {}},
                      scanCase{"1.", {"FLOAT 1."}, {}}, scanCase{"1.e5", {"FLOAT 1.e5"}, {}},
                      scanCase{".5", {"FLOAT .5"}, {}}, scanCase{".5e3", {"FLOAT .5e3"}, {}},
                      scanCase{"1e-3]", {"FLOAT 1e-3", "RBRACK ]"}, {}},
                      scanCase{"1e}", {"FLOAT 1e}"}, {}},  // the character after the e ends the token
                      scanCase{"12 .", {"NUMBER 12", "PERIOD ."}, {}}));

// Dots and dashes belong to a name, which is why "true.x" is one IDENT and not a BOOL followed by
// more. Letters and digits outside ASCII count too: the last character of the second name in the
// UTF-8 case is the digit U+0663.
INSTANTIATE_TEST_SUITE_P(
    Names, ScannerTable,
    ::testing::Values(scanCase{"true", {"BOOL true"}, {}}, scanCase{"True", {"IDENT True"}, {}},
                      scanCase{"truex", {"IDENT truex"}, {}}, scanCase{"true.x", {"IDENT true.x"}, {}},
                      scanCase{"a.b-c_d", {"IDENT a.b-c_d"}, {}},
                      scanCase{"\xC3\xA9t\xC3\xA9 x\xD9\xA3", {"IDENT \xC3\xA9t\xC3\xA9", "IDENT x\xD9\xA3"}, {}},
                      scanCase{"a = [1, {}]", {"IDENT a", "ASSIGN =", "LBRACK [", "NUMBER 1", "COMMA ,", "LBRACE {",
                                               "RBRACE }", "RBRACK ]"},
                               {}}));

INSTANTIATE_TEST_SUITE_P(
    Comments, ScannerTable,
    ::testing::Values(scanCase{"# c\nx", {"COMMENT # c", "IDENT x"}, {}}, scanCase{"// c", {"COMMENT // c"}, {}},
                      scanCase{"/x", {"COMMENT /", "IDENT x"}, {"expected '/' for comment"}},
                      scanCase{"/", {"COMMENT /"}, {"expected '/' for comment"}},
                      scanCase{"/* a", {"COMMENT /* a"}, {"comment not terminated"}},
                      scanCase{"/*/", {"COMMENT /*/"}, {"comment not terminated"}},
                      scanCase{"/**/x", {"COMMENT /**/", "IDENT x"}, {}},
                      scanCase{"/* a\n b */ x", {"COMMENT /* a\n b */", "IDENT x"}, {}}));

// The token text keeps quotes and escapes as written; decoding happens later. Quotes inside ${} do
// not end the string. A bare newline outside ${} does, and is still part of the token, so b
// becomes a name of its own. After a bad escape the scan runs on to the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Strings, ScannerTable,
    ::testing::Values(
        scanCase{R"("a${b"c"}d")", {R"(STRING "a${b"c"}d")"}, {}},
        scanCase{"\"${a\n}\"", {"STRING \"${a\n}\""}, {}},  // a newline inside ${} belongs to the string
        scanCase{"\"a\nb", {"STRING \"a\n", "IDENT b"}, {"literal not terminated"}},
        scanCase{"\"abc", {"STRING \"abc"}, {"literal not terminated"}},
        scanCase{R"("\q" x)", {R"(STRING "\q")", "IDENT x"}, {"illegal char escape"}},
        scanCase{R"("\x4" x)", {R"(STRING "\x4")", "IDENT x"}, {"illegal char escape"}},
        scanCase{R"("\x41\101\u00e9\U0001F600\n\"")", {R"(STRING "\x41\101\u00e9\U0001F600\n\"")"}, {}},
        scanCase{R"("${"\q"}")", {R"(STRING "${"\q"}")"}, {"illegal char escape"}},  // escapes are scanned inside ${} too
        scanCase{R"("{a}" "$")", {R"(STRING "{a}")", R"(STRING "$")"}, {}}));

// The token includes the closing line with its newline; without that newline the heredoc counts as
// not terminated. Whitespace may precede the closing anchor, other text may not. When the opening
// line ends in \r\n, a line "EOF\n" stays in the body and only "EOF\r\n" closes it.
INSTANTIATE_TEST_SUITE_P(
    Heredocs, ScannerTable,
    ::testing::Values(scanCase{"<<EOF\nx\nEOF\n", {"HEREDOC <<EOF\nx\nEOF\n"}, {}},
                      scanCase{"<<EOF\nx\nEOF", {"HEREDOC <<EOF\nx\nEOF"}, {"heredoc not terminated"}},
                      scanCase{"<<EOF\nx\n  EOF\n", {"HEREDOC <<EOF\nx\n  EOF\n"}, {}},
                      scanCase{"<<-EOF\nx\nEOF\n", {"HEREDOC <<-EOF\nx\nEOF\n"}, {}},
                      scanCase{"<<EOF\nEOFX\nEOF\nb", {"HEREDOC <<EOF\nEOFX\nEOF\n", "IDENT b"}, {}},
                      scanCase{"<<EOF\nx\n\t\v\f EOF\r\r\n", {"HEREDOC <<EOF\nx\n\t\v\f EOF\r\r\n"}, {}},
                      scanCase{"<<EOF\nx EOF\nEOF\n", {"HEREDOC <<EOF\nx EOF\nEOF\n"}, {}},
                      scanCase{"<<EOF\r\nx\nEOF\nEOF\r\n", {"HEREDOC <<EOF\r\nx\nEOF\nEOF\r\n"}, {}},
                      scanCase{"<<EOF x\n", {"HEREDOC <<EOF ", "IDENT x"}, {"invalid characters in heredoc anchor"}},
                      scanCase{"<<\n", {"HEREDOC <<\n"}, {"zero-length heredoc anchor"}},
                      scanCase{"<<-\n", {"HEREDOC <<-\n"}, {"zero-length heredoc anchor"}},
                      scanCase{"<<EOF", {"HEREDOC <<EOF"}, {"heredoc not terminated"}},
                      scanCase{"<x", {"HEREDOC <x"}, {"heredoc expected second '<', didn't see it"}}));

// One bad character gives one ILLEGAL token but two reports, first for the encoding or the
// reserved code point, then for the character. Behind "a" the encoding is reported twice, since
// the identifier has to look at the byte to find its end.
INSTANTIATE_TEST_SUITE_P(
    BadInput, ScannerTable,
    ::testing::Values(scanCase{"\xEE\x84\xA3", {"ILLEGAL \xEE\x84\xA3"},
                               {"unicode code point U+E123 reserved for internal use", "illegal char"}},
                      scanCase{"\xFF", {"ILLEGAL \xFF"}, {"illegal UTF-8 encoding", "illegal char"}},
                      scanCase{"a\xFF", {"IDENT a", "ILLEGAL \xFF"},
                               {"illegal UTF-8 encoding", "illegal UTF-8 encoding", "illegal char"}},
                      scanCase{"@", {"ILLEGAL @"}, {"illegal char"}}));

// The fields are file name, byte offset, line and column. Offsets start at 0 and columns at 1, so
// after the two-byte first character the "=" has offset 3 and also column 3.
TEST(Scanner, PositionsCountCharactersAndBytes) {
  scanned s = scanAll("\xC3\xA9 = 1");
  ASSERT_EQ(s.tokens.size(), 3u);
  EXPECT_EQ(s.tokens[0].Pos, (token::Pos{"", 0, 1, 1}));
  EXPECT_EQ(s.tokens[1].Pos, (token::Pos{"", 3, 1, 3}));
  EXPECT_EQ(s.tokens[2].Pos, (token::Pos{"", 5, 1, 5}));

  s = scanAll("a\n  b\n\tc");
  ASSERT_EQ(s.tokens.size(), 3u);
  EXPECT_EQ(s.tokens[0].Pos, (token::Pos{"", 0, 1, 1}));
  EXPECT_EQ(s.tokens[1].Pos, (token::Pos{"", 4, 2, 3}));
  EXPECT_EQ(s.tokens[2].Pos, (token::Pos{"", 7, 3, 2}));  // a tab is one column
}

TEST(Scanner, EndOfInputRepeats) {
  Scanner s("a\n");
  EXPECT_EQ(s.Scan().Pos, (token::Pos{"", 0, 1, 1}));
  // After the newline the column restarts; each read at the end adds one.
  for (int64_t col = 1; col <= 3; ++col) {
    token::Token t = s.Scan();
    EXPECT_EQ(t.Type, Type::Eof);
    EXPECT_EQ(t.Text, "");
    EXPECT_EQ(t.Pos, (token::Pos{"", 2, 2, col}));
  }
}

// The explicit length 5 is needed, as a view made from the bare literal would stop at the NUL. The
// NUL itself yields an Eof, so the first Eof does not prove that the source is used up.
TEST(Scanner, ScanningGoesOnBehindANul) {
  std::vector<std::string> reports;
  Scanner s(std::string_view("a \0 b", 5));
  s.Error = [&](const token::Pos& pos, const std::string& msg) { reports.push_back(pos.String() + " " + msg); };
  EXPECT_EQ(s.Scan().Text, "a");
  token::Token eof = s.Scan();
  EXPECT_EQ(eof.Type, Type::Eof);
  EXPECT_EQ(eof.Pos.Offset, 2);
  EXPECT_EQ(s.Scan().Text, "b");
  EXPECT_THAT(reports, ::testing::ElementsAre("1:3 unexpected null character (0x00)"));
}

// A report points at where reading stopped, not at the token's start: column 8 is the q behind the
// backslash, and 2:3 is the place just after "0x" where a digit was due.
TEST(Scanner, ReportPositions) {
  scanned s = scanAll("x = \"a\\q\"\n0x");
  EXPECT_THAT(s.reports, ::testing::ElementsAre("1:8 illegal char escape", "2:3 illegal hexadecimal number"));
}

// Guards the link between Offset and Text over a mixed source; the check for an empty list keeps
// the loop from passing without comparing anything.
TEST(Scanner, TokenTextsAreSourceSlices) {
  const std::string src = "resource \"x\" {\n  a = <<-EOT\n    hi\n  EOT\n  b = [1.5, -2, true] # c\n}\n";
  scanned s = scanAll(src);
  ASSERT_FALSE(s.tokens.empty());
  for (const auto& t : s.tokens) {
    EXPECT_EQ(src.substr(static_cast<size_t>(t.Pos.Offset), t.Text.size()), t.Text);
  }
  EXPECT_TRUE(s.reports.empty());
}

}  // namespace
}  // namespace vexl1::scanner
