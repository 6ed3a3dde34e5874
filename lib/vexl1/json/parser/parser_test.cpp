/*
 * Pins down which texts Parse accepts, which it refuses and with what message, and the tree it
 * returns. Many cases compare compact strings: root() parses a text that must succeed and items()
 * prints the items of a list, while failure() returns the message of a text that must not parse.
 * Since Parse flattens before it returns, the expected items show joined keys and split lists, not
 * the nesting of the source.
 */
#include "lib/vexl1/json/parser/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/vexl1/vexl/parser/parser.h"

namespace vexl1::json::parser {
namespace {

// A failed parse is recorded and yields an empty list, so that callers can go on without a null
// check.
std::shared_ptr<ast::ObjectList> root(std::string_view src) {
  auto f = Parse(src);
  EXPECT_TRUE(f.ok()) << src << ": " << f.error().Text();
  if (!f.ok()) return std::make_shared<ast::ObjectList>();
  EXPECT_TRUE((*f)->Comments.empty());
  return std::dynamic_pointer_cast<ast::ObjectList>((*f)->Node);
}

// An unexpected success returns an empty text, which then fails the caller's comparison as well.
std::string failure(std::string_view src) {
  auto f = Parse(src);
  EXPECT_FALSE(f.ok()) << src;
  return f.ok() ? std::string() : f.error().Text();
}

// The items as "key key=value", the value a literal's text, "{n}" for an
// object of n items or "[n]" for a list of n elements.
std::vector<std::string> items(const ast::ObjectList& l) {
  std::vector<std::string> out;
  for (const auto& i : l.Items) {
    std::string s;
    // Value() gives the key without its quotes, while a literal is printed from Text with them, as
    // in b="x".
    for (const auto& k : i->Keys) s += (s.empty() ? "" : " ") + std::get<std::string>(*k->Token.Value());
    if (auto* lit = dynamic_cast<ast::LiteralType*>(i->Val.get())) s += "=" + lit->Token.Text;
    if (auto* o = dynamic_cast<ast::ObjectType*>(i->Val.get())) s += "={" + std::to_string(o->List->Items.size()) + "}";
    if (auto* lt = dynamic_cast<ast::ListType*>(i->Val.get())) s += "=[" + std::to_string(lt->List.size()) + "]";
    out.push_back(s);
  }
  return out;
}

TEST(JSONParse, Objects) {
  EXPECT_TRUE(root("{}")->Items.empty());
  EXPECT_THAT(items(*root(R"({"a": {}})")), ::testing::ElementsAre("a={0}"));
  auto two = root(R"({"a": 1, "b": "x"})");
  EXPECT_THAT(items(*two), ::testing::ElementsAre("a=1", "b=\"x\""));
  EXPECT_EQ(two->Items[0]->Assign, (token::Pos{"", 4, 1, 5}));
  EXPECT_EQ(two->Items[0]->Keys[0]->Pos(), token::Pos{});  // keys carry no position
  EXPECT_TRUE(two->Items[0]->Keys[0]->Token.JSON);

  auto null = root(R"({"a": null})");
  // null has no literal type of its own in the tree; it arrives as a string literal.
  auto lit = std::dynamic_pointer_cast<ast::LiteralType>(null->Items.at(0)->Val);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->Token.Type, vexl1::token::Type::String);
  EXPECT_EQ(std::get<std::string>(*lit->Token.Value()), "");

  // After the comma the parser meets } in place of a key and takes it as the end of the object.
  EXPECT_THAT(items(*root(R"({"a": 1,})")), ::testing::ElementsAre("a=1"));
  EXPECT_THAT(items(*root(R"({"a": 1 "b": 2})")), ::testing::ElementsAre("a=1"));  // "b" ends the root object
  EXPECT_THAT(items(*root(R"({"a": 1} x)")), ::testing::ElementsAre("a=1"));       // never read
  EXPECT_THAT(items(*root(R"({"a" "b": 1})")), ::testing::ElementsAre("a b=1"));
  // The length is passed because a view made from the bare literal would stop at the NUL. The
  // scanner reads the NUL as the end of the input, which closes the object before b.
  EXPECT_THAT(items(*root(std::string_view("{\"a\": 1 \0 , \"b\": 2}", 20))), ::testing::ElementsAre("a=1"));
  EXPECT_THAT(items(*root(R"({"a": 1, "b": )")), ::testing::ElementsAre("a=1"));  // accepted as far as it goes
  // The line break after the 0 is read and put back. The position must then equal the one right
  // after the 0, or the number would be reported as starting with 0.
  EXPECT_THAT(items(*root("{\r\n\"a\":\r\n0\r\n}")), ::testing::ElementsAre("a=0"));
}

TEST(JSONParse, Lists) {
  auto l = root(R"({"a": [1, true, "x"]})");
  // true is dropped, so "x" moves up to index 1.
  EXPECT_THAT(items(*l), ::testing::ElementsAre("a=[2]"));
  auto list = std::dynamic_pointer_cast<ast::ListType>(l->Items[0]->Val);
  EXPECT_EQ(std::dynamic_pointer_cast<ast::LiteralType>(list->List[1])->Token.Text, "\"x\"");
  EXPECT_THAT(items(*root(R"({"a": [1 2 [3]})")), ::testing::ElementsAre("a=[3]"));  // commas optional; ] ends both
  // The 1 is no object, so the list stays whole instead of being split into items.
  EXPECT_THAT(items(*root(R"({"a": [1, {"b": 2}]})")), ::testing::ElementsAre("a=[2]"));
}

TEST(JSONParse, Failures) {
  struct failCase {
    std::string src, want;
  };
  // Scanner reports begin with line:column, the parser's own messages do not. In [[1, 2], [3]] the
  // first ] ends both open lists, so the next [ stands where a key is expected. Text cut off
  // inside a list fails, unlike text cut off between the items of an object. In {"a": 1 # c} the
  // parser itself finds no error, and only the scanner's report fails the parse.
  const failCase cases[] = {
      {"", "EOF token found"},
      {"  \n", "EOF token found"},
      {"[1]", "Expected object, got unknown token: 1:1 LBRACK ["},
      {R"({"a": [[1, 2], [3]]})", "expected: STRING got: LBRACK"},
      {R"({"a": [null]})", "unexpected token while parsing list: NULL"},
      {R"({"a": [1)", "unexpected token while parsing list: EOF"},
      {R"({"a": 01})", "1:8: numbers cannot start with 0"},
      {R"({"a": 0)", "1:8: numbers cannot start with 0"},  // a lone 0 at the end of the input
      {R"({"a": +1})", "1:7: illegal char: +"},
      {R"({"a": "\/"})", "1:9: illegal char escape"},
      {R"({"a": 1 # c})", "1:9: illegal char: #"},
      {R"({"a": x})", "1:7: illegal char"},  // not "illegal": the scanner's report wins
      {R"({: 1})", "expected: STRING got: COLON"},
      {R"({"a" 1})", "expected: STRING got: NUMBER"},
      {R"({"a": :})", "Expected object value, got unknown token: 1:7 COLON :"},
      {R"({"a": "x)", "1:9: literal not terminated"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.src), c.want) << c.src;
  EXPECT_EQ(errors::As<vexl1::parser::PosError>(Parse("[1]").error()), nullptr);  // plain errors
}

TEST(JSONParse, AcceptedNumbersAndStrings) {
  auto l = root(R"({"a": 0, "b": -0.5, "c": "\u00e9", "d": "${b}"})");
  ASSERT_EQ(l->Items.size(), 4u);
  auto value = [&](size_t i) { return *std::dynamic_pointer_cast<ast::LiteralType>(l->Items[i]->Val)->Token.Value(); };
  EXPECT_EQ(std::get<int64_t>(value(0)), 0);
  EXPECT_EQ(std::get<double>(value(1)), -0.5);
  // The escape is decoded into the two UTF-8 bytes of U+00E9, while ${b} below stays ordinary
  // text.
  EXPECT_EQ(std::get<std::string>(value(2)), "\xC3\xA9");
  EXPECT_EQ(std::get<std::string>(value(3)), "${b}");
}

TEST(JSONParse, Flattening) {
  struct flatCase {
    std::string src;
    std::vector<std::string> items;
  };
  // An item is split only if its value is not empty and holds nothing but objects. The case with b
  // and c inside a list takes both steps: the list gives two items a, each holding an object of
  // one object, and these become a b and a c.
  const flatCase cases[] = {
      {R"({"resource": {"x": {"y": {"ami": "z"}}}})", {"resource x y={1}"}},
      {R"({"a": {"b": 1, "c": {"d": 2}}})", {"a={2}"}},  // b's value is no object
      {R"({"a": [{"b": 1}, {"c": 2}]})", {"a={1}", "a={1}"}},
      {R"({"a": []})", {"a=[0]"}},
      {R"({"a": {"b": {"x": 1}, "c": {"y": 2}}, "d": 3})", {"a b={1}", "a c={1}", "d=3"}},
      {R"({"a": [{"b": {"x": 1}}, {"c": {"y": 2}}]})", {"a b={1}", "a c={1}"}},
      {R"({"a": [{"b": 1}, 2]})", {"a=[2]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(items(*root(c.src)), c.items) << c.src;

  // Lists inside the new values are flattened as well, in order.
  auto l = root(R"({"a": [{"b": 1}, {"c": 2}], "z": {"q": {"r": {"s": 1}, "t": {"u": 2}}}})");
  // Two items come from the list under a, and two from z, whose single inner key q is joined
  // before the split into r and t.
  ASSERT_EQ(l->Items.size(), 4u);
  EXPECT_THAT(items(*l), ::testing::ElementsAre("a={1}", "a={1}", "z q r={1}", "z q t={1}"));
  EXPECT_THAT(items(*std::dynamic_pointer_cast<ast::ObjectType>(l->Items[1]->Val)->List), ::testing::ElementsAre("c=2"));
  EXPECT_EQ(l->Items[2]->Assign, (token::Pos{"", 31, 1, 32}));  // the outer item's colon
}

// Objects recurse through objectType(), whose depth limit has to answer before the call stack runs
// out.
TEST(JSONParse, DeepNestingFailsCleanly) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
  EXPECT_EQ(failure(deep), "nesting too deep");
  // One loop skips all the brackets, so the single ] ends every one of them and leaves one list
  // holding 1.
  std::string lists = "{\"a\": " + std::string(100000, '[') + "1]}";
  EXPECT_THAT(items(*root(lists)), ::testing::ElementsAre("a=[1]"));  // nested brackets do not nest here
}

}  // namespace
}  // namespace vexl1::json::parser
