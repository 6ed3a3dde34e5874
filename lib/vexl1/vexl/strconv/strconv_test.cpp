#include "lib/vexl1/vexl/strconv/strconv.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vexl1::strconv {
namespace {

struct unquoteCase {
  std::string literal;               // with its quotes
  std::optional<std::string> want;  // nullopt: "invalid syntax"
};

void expectUnquote(const unquoteCase& c, bool standard) {
  auto got = standard ? UnquoteStandard(c.literal) : Unquote(c.literal);
  if (!c.want) {
    ASSERT_FALSE(got.ok()) << c.literal << " gave " << *got;
    EXPECT_EQ(got.error(), ErrSyntax);
    EXPECT_EQ(got.error().Text(), "invalid syntax");
    return;
  }
  ASSERT_TRUE(got.ok()) << c.literal;
  EXPECT_EQ(*got, *c.want) << c.literal;
}

TEST(Unquote, NativeLiterals) {
  const unquoteCase cases[] = {
      {R"("")", ""},
      {R"(")", std::nullopt},
      {R"("a')", std::nullopt},
      {R"('a')", std::nullopt},
      {R"(plain)", std::nullopt},
      {R"("a\tb")", "a\tb"},
      {R"("\x41")", "A"},
      {R"("\101")", "A"},
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\U0001F600")", "\xF0\x9F\x98\x80"},
      {R"("\uD800")", "\xEF\xBF\xBD"},  // a surrogate comes out as U+FFFD
      {R"("\xff")", "\xFF"},             // a raw byte
      {R"("\400")", std::nullopt},
      {R"("\'")", std::nullopt},
      {R"("\"")", "\""},
      {R"("\\")", "\\"},
      {R"("\q")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\U00110000")", std::nullopt},
      {R"("a\")", std::nullopt},
      {R"("a"b")", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {R"("${ "a" }")", R"(${ "a" })"},
      {R"("x${a\n}")", R"(x${a\n})"},
      {R"("${a")", std::nullopt},
      {R"("${a}{b}")", R"(${a}{b})"},
      {R"("${a{b}c}\t")", "${a{b}c}\t"},
      {"\"${a\nb}\"", "${a\nb}"},   // a newline inside ${} is allowed
      {"\"{\\t\nb}\"", std::nullopt},  // but not outside it
      {"\"{\nb}\"", "{\nb}"},  // a text without escapes, quotes or $ is taken as it is
      {"\"${\xEF\xBF\xBD}\"", std::nullopt},  // a written U+FFFD inside ${}
      {"\"${\xFF}\"", std::nullopt},          // invalid UTF-8 inside ${}
      {"\"\xFF\\t\"", "\xEF\xBF\xBD\t"},      // outside, an invalid byte becomes U+FFFD
      {"\"\xFF\"", "\xFF"},                   // unless nothing needs unquoting
      {R"("$x")", "$x"},
  };
  for (const auto& c : cases) expectUnquote(c, false);
}

TEST(Unquote, StandardLiterals) {
  const unquoteCase cases[] = {
      {R"("")", ""},
      {R"("a\u0041")", "aA"},
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("${b}")", "${b}"},
      {R"("${a\n}")", "${a\n}"},  // escapes inside ${ are decoded
      {R"("${"}")", std::nullopt},
      {R"("\uD800")", std::nullopt},
      {R"("\U00110000")", std::nullopt},
      {R"("\/")", std::nullopt},
      {R"("\'")", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {R"("a)", std::nullopt},
  };
  for (const auto& c : cases) expectUnquote(c, true);
}

TEST(UnquoteChar, SplitsOneCharacter) {
  auto c = unquoteChar("\xC3\xA9x", '"');
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->Value, 0xE9u);
  EXPECT_TRUE(c->Multibyte);
  EXPECT_EQ(c->Tail, "x");

  c = unquoteChar(R"(\x80yz)", '"');
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->Value, 0x80u);
  EXPECT_FALSE(c->Multibyte);
  EXPECT_EQ(c->Tail, "yz");

  c = unquoteChar("\xFFz", '"');  // an invalid byte is U+FFFD and one byte long
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->Value, 0xFFFDu);
  EXPECT_EQ(c->Tail, "z");

  EXPECT_FALSE(unquoteChar("\"", '"').ok());
  EXPECT_FALSE(unquoteChar("\\", '"').ok());
  EXPECT_FALSE(unquoteChar(R"(\12)", '"').ok());
  EXPECT_TRUE(unquoteChar(R"(\')", '\'').ok());
}

}  // namespace
}  // namespace vexl1::strconv
