#include "lib/vexl1/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/vexl1/vexl/parser/parser.h"

namespace vexl1 {
namespace {

TEST(LexMode, FirstCharacterThatIsNotWhiteSpace) {
  struct tc {
    const char* src;
    lexModeValue want;
  };
  for (const auto& c : std::vector<tc>{
           {"", lexModeValue::Native},
           {" \t\r\n", lexModeValue::Native},
           {"{", lexModeValue::JSON},
           {"  \n\t{\"a\": 1}", lexModeValue::JSON},
           {"\xc2\xa0\xe2\x80\xa8\xe3\x80\x80{", lexModeValue::JSON},  // no-break, line and ideographic spaces
           {"\xe2\x80\x8b{", lexModeValue::Native},                    // a zero-width space is not white space
           {"\xff{", lexModeValue::Native},                            // nor is a byte that is not UTF-8
           {"\xc2{", lexModeValue::Native},
           {"a = {", lexModeValue::Native},
           {"# {\n", lexModeValue::Native},
       }) {
    EXPECT_EQ(lexMode(c.src), c.want) << c.src;
  }
}

TEST(Parse, ChoosesTheParser) {
  auto native = Parse("a = 1");
  ASSERT_TRUE(native.ok());
  auto* list = ast::as<ast::ObjectList>((*native)->Node.get());
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->Items[0]->Keys[0]->Token.JSON);

  auto json = Parse("\n  {\"a\": 1} not read");
  ASSERT_TRUE(json.ok()) << json.error().Text();
  list = ast::as<ast::ObjectList>((*json)->Node.get());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->Items[0]->Keys[0]->Token.JSON);

  auto empty = Parse(" \n");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(ast::as<ast::ObjectList>((*empty)->Node.get())->Items.empty());

  // The parsers' errors come back unchanged: positioned for the native
  // form, plain for the JSON form.
  auto bad = Parse("a = [");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(errors::As<parser::PosError>(bad.error()), nullptr);
  auto badJSON = Parse("{\"a\" 1}");
  ASSERT_FALSE(badJSON.ok());
  EXPECT_EQ(errors::As<parser::PosError>(badJSON.error()), nullptr);
}

}  // namespace
}  // namespace vexl1
