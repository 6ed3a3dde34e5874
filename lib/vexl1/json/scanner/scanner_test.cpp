/*
 * Checks the scanner's tokens and its problem reports side by side. Each table row holds a source
 * text with the tokens and reports expected from it. One parameterized test scans the text up to
 * the first Eof and compares both lists, so a row also shows which token is still returned when a
 * problem is reported. Input that goes on behind a NUL has a test of its own, because there the
 * first Eof is not the last token.
 */
#include "lib/vexl1/json/scanner/scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexl1::json::scanner {
namespace {

using token::Type;

struct scanCase {
  std::string src;
  std::vector<std::string> tokens;   // "TYPE text" up to the first Eof
  std::vector<std::string> reports;  // "line:column message"
};

class JSONScannerTable : public ::testing::TestWithParam<scanCase> {};

TEST_P(JSONScannerTable, Tokens) {
  const auto& c = GetParam();
  Scanner s(c.src);
  std::vector<std::string> reports, tokens;
  s.Error = [&](const token::Pos& pos, const std::string& msg) { reports.push_back(pos.String() + " " + msg); };
  for (token::Token t = s.Scan(); t.Type != Type::Eof; t = s.Scan()) {
    // The text must be the exact slice of the source at the token's offset. This holds for the
    // invalid byte \xFF too, although its report prints the replacement character.
    EXPECT_EQ(c.src.substr(static_cast<size_t>(t.Pos.Offset), t.Text.size()), t.Text);
    tokens.push_back(token::String(t.Type) + " " + t.Text);
  }
  EXPECT_EQ(tokens, c.tokens) << c.src;
  EXPECT_EQ(reports, c.reports) << c.src;
  EXPECT_EQ(s.ErrorCount, static_cast<int>(reports.size()));
}

// A report carries the position of the last character read, not of the token's start: nulls fills
// columns 1 to 5 and is reported at 1:5. At the end of the input the position lies one column past
// the text, as 1:3 for 01.
INSTANTIATE_TEST_SUITE_P(
    Tokens, JSONScannerTable,
    ::testing::Values(
        scanCase{R"({"a": [1, 2.5, -3, true, null]})",
                 {"LBRACE {", "STRING \"a\"", "COLON :", "LBRACK [", "NUMBER 1", "COMMA ,", "FLOAT 2.5", "COMMA ,",
                  "NUMBER -3", "COMMA ,", "BOOL true", "COMMA ,", "NULL null", "RBRACK ]", "RBRACE }"},
                 {}},
        scanCase{"0", {"NUMBER 0"}, {"1:2 numbers cannot start with 0"}},  // a lone 0 at the very end
        scanCase{"0,", {"NUMBER 0", "COMMA ,"}, {}},
        scanCase{"01", {"NUMBER 01"}, {"1:3 numbers cannot start with 0"}},
        scanCase{"-0.5 0e1 .5", {"FLOAT -0.5", "FLOAT 0e1", "FLOAT .5"}, {}},
        scanCase{"1e}", {"FLOAT 1e}"}, {}},
        scanCase{"0x1", {"NUMBER 0", "ILLEGAL x1"}, {"1:4 illegal char"}},
        scanCase{"+1", {"ILLEGAL +", "NUMBER 1"}, {"1:1 illegal char: +"}},
        scanCase{"- 1", {"ILLEGAL -", "NUMBER 1"}, {"1:1 illegal char"}},
        scanCase{"# c", {"ILLEGAL #", "ILLEGAL c"}, {"1:1 illegal char: #", "1:4 illegal char"}},
        scanCase{"nulls true-x", {"ILLEGAL nulls", "ILLEGAL true-x"}, {"1:5 illegal char", "1:13 illegal char"}},
        scanCase{"a.b", {"ILLEGAL a", "PERIOD .", "ILLEGAL b"}, {"1:1 illegal char", "1:4 illegal char"}},
        scanCase{"\xEE\x84\xA3", {"ILLEGAL \xEE\x84\xA3"}, {"1:1 illegal char: \xEE\x84\xA3"}},  // U+E123 is ordinary here
        scanCase{"\xFF", {"ILLEGAL \xFF"}, {"1:1 illegal UTF-8 encoding", "1:1 illegal char: \xEF\xBF\xBD"}}));

// ${ opens nothing in a string, so the quote before c ends the first one. A line break ends a
// string too; the quote left on the next line then opens another that is never closed, which gives
// the second "literal not terminated".
INSTANTIATE_TEST_SUITE_P(
    Strings, JSONScannerTable,
    ::testing::Values(scanCase{R"("${b"c"}")", {R"(STRING "${b")", "ILLEGAL c", R"(STRING "}")"}, {"1:6 illegal char"}},
                      scanCase{R"("\u00e9\"\\")", {R"(STRING "\u00e9\"\\")"}, {}},
                      scanCase{R"("\/")", {R"(STRING "\/")"}, {"1:3 illegal char escape"}},
                      // The character that stops an escape's digits is put back
                      // even when no digit was taken: the quote ends the string.
                      scanCase{R"("\x" 1)", {R"(STRING "\x")", "NUMBER 1"}, {"1:4 illegal char escape"}},
                      scanCase{"\"a\nb\"", {"STRING \"a\n", "ILLEGAL b", "STRING \""},
                               {"1:3 literal not terminated", "2:1 illegal char", "2:3 literal not terminated"}},
                      scanCase{"\"ab", {"STRING \"ab"}, {"1:4 literal not terminated"}}));

TEST(JSONScanner, NulEndsTheRoutineWithoutReport) {
  // The length of 5 keeps the NUL and the 2 behind it in the view.
  Scanner s(std::string_view("1 \0 2", 5));
  int reports = 0;
  s.Error = [&](const token::Pos&, const std::string&) { ++reports; };
  EXPECT_EQ(s.Scan().Type, Type::Number);
  EXPECT_EQ(s.Scan().Type, Type::Eof);
  // An Eof caused by a NUL is not final: the next call reads on behind it.
  EXPECT_EQ(s.Scan().Text, "2");
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace vexl1::json::scanner
