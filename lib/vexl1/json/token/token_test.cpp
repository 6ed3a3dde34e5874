/*
 * Checks the token names, the type classes and the conversion of literals into native tokens. A
 * table takes each of the five literal types through the conversion, and a death test covers a
 * type that has none.
 */
#include "lib/vexl1/json/token/token.h"

#include <gtest/gtest.h>

namespace vexl1::json::token {
namespace {

TEST(Type, Names) {
  EXPECT_EQ(String(Type::Null), "NULL");
  EXPECT_EQ(String(Type::Colon), "COLON");
  // 2 is a gap inside the name table and 19 the first code past its end; both print as a number.
  EXPECT_EQ(String(static_cast<Type>(2)), "token(2)");
  EXPECT_EQ(String(static_cast<Type>(19)), "token(19)");
  EXPECT_TRUE(IsLiteral(Type::Null));
  EXPECT_FALSE(IsLiteral(Type::LBrack));
  EXPECT_TRUE(IsIdentifier(Type::Null));
  EXPECT_TRUE(IsOperator(Type::Colon));
  EXPECT_EQ((Token{Type::LBrack, Pos{"", 0, 1, 1}, "["}).String(), "1:1 LBRACK [");
}

TEST(VEXLToken, ConvertsLiterals) {
  using Native = vexl1::token::Type;
  // Differs from the zero position, so that a position carried over into the native token would
  // show.
  const Pos at{"", 5, 1, 6};
  struct convCase {
    Token in;
    Native type;
    std::string text;
    bool json;
  };
  const convCase cases[] = {
      {{Type::Number, at, "12"}, Native::Number, "12", false},
      {{Type::Float, at, "-0.5"}, Native::Float, "-0.5", false},
      {{Type::Bool, at, "true"}, Native::Bool, "true", false},
      {{Type::String, at, "\"a\\u0041\""}, Native::String, "\"a\\u0041\"", true},
      {{Type::Null, at, "null"}, Native::String, "", false},
  };
  for (const auto& c : cases) {
    vexl1::token::Token t = c.in.VEXLToken();
    EXPECT_EQ(t.Type, c.type) << c.in.Text;
    EXPECT_EQ(t.Text, c.text);
    EXPECT_EQ(t.JSON, c.json);
    EXPECT_EQ(t.Pos, vexl1::token::Pos{});  // converted tokens carry no position
  }
  EXPECT_EQ(std::get<std::string>(*Token{Type::Null, at, "null"}.VEXLToken().Value()), "");
  EXPECT_EQ(std::get<std::string>(*Token{Type::String, at, "\"a\\u0041\""}.VEXLToken().Value()), "aA");
}

TEST(VEXLTokenDeathTest, OtherTypesStop) {
  const Token colon{Type::Colon, {}, ":"};
  // The message is written to stderr before the abort, which is where the death test looks for it.
  EXPECT_DEATH((void)colon.VEXLToken(), "unimplemented VEXLToken for type: COLON");
}

}  // namespace
}  // namespace vexl1::json::token
