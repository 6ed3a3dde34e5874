/*
 * Checks the printed forms of positions, types and tokens, and the conversion of token texts into
 * values, mostly through tables of input and expected result. Tokens are built by hand from a
 * type, a position and a text, without a scanner, so malformed texts can be tried as easily as
 * good ones. Successes are compared as whole variants and failures by their complete message. The
 * heredoc table calls unindentHeredoc directly, which leaves Value out of the picture.
 */
#include "lib/vexl1/vexl/token/token.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vexl1::token {
namespace {

TEST(Pos, String) {
  EXPECT_EQ(Pos{}.String(), "-");
  EXPECT_EQ((Pos{"", 0, 3, 7}).String(), "3:7");
  EXPECT_EQ((Pos{"f", 0, 3, 7}).String(), "f:3:7");
  EXPECT_EQ((Pos{"f", 0, 0, 7}).String(), "f");  // invalid: the file name alone
}

TEST(Type, NamesAndClasses) {
  EXPECT_EQ(String(Type::Eof), "EOF");
  EXPECT_EQ(String(Type::Heredoc), "HEREDOC");
  EXPECT_EQ(String(Type::Sub), "SUB");
  // Code 3 falls in the gap between Comment (2) and Ident (4), 99 lies past the last code and -1
  // before the first. The name lookup therefore has to cope with an empty name and with both ends
  // of the table.
  EXPECT_EQ(String(static_cast<Type>(3)), "token(3)");
  EXPECT_EQ(String(static_cast<Type>(99)), "token(99)");
  EXPECT_EQ(String(static_cast<Type>(-1)), "token(-1)");
  EXPECT_TRUE(IsIdentifier(Type::Ident));
  EXPECT_TRUE(IsIdentifier(Type::Heredoc));
  EXPECT_FALSE(IsIdentifier(Type::Comment));
  EXPECT_TRUE(IsLiteral(Type::Number));
  EXPECT_FALSE(IsLiteral(Type::Ident));
  EXPECT_TRUE(IsOperator(Type::LBrack));
  EXPECT_TRUE(IsOperator(Type::Sub));
  EXPECT_FALSE(IsOperator(Type::Heredoc));
  EXPECT_EQ((Token{Type::Ident, Pos{"", 6, 3, 7}, "name"}).String(), "3:7 IDENT name");
}

// The alternative held by want is part of the expectation: variants holding different alternatives
// compare unequal, so a Number read as the double 42.0 would not match int64_t{42}.
struct valueCase {
  Type type;
  std::string text;
  TokenValue want;
};

class TokenValueTable : public ::testing::TestWithParam<valueCase> {};

TEST_P(TokenValueTable, Reads) {
  const auto& c = GetParam();
  auto v = Token{c.type, {}, c.text}.Value();
  ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().Text();
  EXPECT_EQ(*v, c.want) << c.text;
}

// The Number cases cover the choice of base: "017" is 1*8+7 = 15 and "-0x10" is -16. The smallest
// int64_t has a magnitude one above the largest, so a reader that parsed the digits as int64_t and
// then negated would fail on it. A leading 0 does not make a Float octal: "08.5" is 8.5, although
// "08" is refused as a Number.
INSTANTIATE_TEST_SUITE_P(
    Values, TokenValueTable,
    ::testing::Values(valueCase{Type::Ident, "a.b-c", std::string("a.b-c")},
                      valueCase{Type::Number, "42", int64_t{42}}, valueCase{Type::Number, "-5", int64_t{-5}},
                      valueCase{Type::Number, "0x1F", int64_t{31}}, valueCase{Type::Number, "0XfF", int64_t{255}},
                      valueCase{Type::Number, "-0x10", int64_t{-16}}, valueCase{Type::Number, "017", int64_t{15}},
                      valueCase{Type::Number, "0", int64_t{0}},
                      valueCase{Type::Number, "9223372036854775807", std::numeric_limits<int64_t>::max()},
                      valueCase{Type::Number, "-9223372036854775808", std::numeric_limits<int64_t>::min()},
                      valueCase{Type::Float, "1.5e3", 1500.0}, valueCase{Type::Float, "1.", 1.0},
                      valueCase{Type::Float, ".5", 0.5}, valueCase{Type::Float, "-0.25", -0.25},
                      valueCase{Type::Float, "08.5", 8.5}, valueCase{Type::Float, "09e1", 90.0},
                      valueCase{Type::Float, "1e-400", 0.0},  // underflow reads as 0
                      valueCase{Type::Bool, "true", true}, valueCase{Type::Bool, "false", false},
                      valueCase{Type::String, "", std::string()},  // a JSON null
                      valueCase{Type::String, R"("a\tb")", std::string("a\tb")},
                      valueCase{Type::Heredoc, "<<EOF\nhello\nEOF\n", std::string("hello\n")}));

TEST(TokenValue, Failures) {
  struct failure {
    Token tok;
    std::string want;
  };
  // The two integers are each one step outside the int64_t range. "1e400" fails while "1e-400"
  // above reads as zero, so overflow and underflow must be told apart. A trailing true sets JSON,
  // which sends the text through the standard unquoting; both ways report errors in the same form.
  const failure cases[] = {
      {{Type::Number, {}, "9223372036854775808"}, "parsing \"9223372036854775808\": value out of range"},
      {{Type::Number, {}, "-9223372036854775809"}, "parsing \"-9223372036854775809\": value out of range"},
      {{Type::Number, {}, "0x"}, "parsing \"0x\": invalid syntax"},
      {{Type::Number, {}, "08"}, "parsing \"08\": invalid syntax"},
      {{Type::Float, {}, "1e400"}, "parsing \"1e400\": value out of range"},
      {{Type::Float, {}, "1e}"}, "parsing \"1e}\": invalid syntax"},
      {{Type::Bool, {}, "yes"}, "unknown bool value: yes"},
      {{Type::String, {}, R"("\400")"}, R"(unquote "\400" err: invalid syntax)"},
      {{Type::String, {}, R"("\q")", true}, R"(unquote "\q" err: invalid syntax)"},
      {{Type::Heredoc, {}, "<<EOF"}, "heredoc doesn't contain newline"},
      {{Type::LBrace, {}, "{"}, "unimplemented Value for type: LBRACE"},
  };
  for (const auto& c : cases) {
    auto v = c.tok.Value();
    ASSERT_FALSE(v.ok()) << c.tok.Text;
    EXPECT_EQ(v.error().Text(), c.want);
  }
}

TEST(TokenValue, JSONStringsUnquoteByTheStandardRules) {
  EXPECT_EQ(std::get<std::string>(*Token{Type::String, {}, R"("a\u0041")", true}.Value()), "aA");
  // ${ means nothing in the JSON form: the escape inside is decoded.
  EXPECT_EQ(std::get<std::string>(*Token{Type::String, {}, R"("${a\n}")", true}.Value()), "${a\n}");
  // In the native form the text inside ${ } is left undecoded, so the result holds a backslash and
  // an n as two characters.
  EXPECT_EQ(std::get<std::string>(*Token{Type::String, {}, R"("${a\n}")", false}.Value()), "${a\\n}");
}

TEST(UnindentHeredoc, Values) {
  struct heredocCase {
    std::string text, want;
  };
  // In the "<<-" form the closing line sets how much to remove: with four spaces before EOF, lines
  // indented by four and six keep none and two. Removal is all or nothing: where one line has a
  // single space and the closing line two, even the deeper line stays as it was.
  const heredocCase cases[] = {
      {"<<EOF\nhello\nEOF\n", "hello\n"},
      {"<<EOF\nx\n  EOF\n", "x\n  "},  // the plain form keeps the closing line's indentation
      {"<<EOF\nEOF\n", ""},
      {"<<-EOF\n    a\n      b\n    EOF\n", "a\n  b\n"},
      {"<<-EOF\n  a\n b\n  EOF\n", "  a\n b\n"},  // a line indented less than the closing line
      {"<<-EOF\n  a\nEOF\n", "  a\n"},            // closing line not indented
      {"<<-EOF\nEOF\n", ""},
      // Texts of heredocs that never closed break the arithmetic's
      // assumption; the slices stay inside the text.
      {"<<EOFEOFEOF\n", ""},
      {"<<-EOFEOF\nx", ""},
      {"<<\n", ""},
  };
  for (const auto& c : cases) {
    auto v = unindentHeredoc(c.text);
    ASSERT_TRUE(v.ok()) << c.text;
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

}  // namespace
}  // namespace vexl1::token
