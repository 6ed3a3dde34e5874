/*
 * Checks generated tokens mainly through the text they write, and looks at single records where
 * the split into tokens or their sharing matters. Values are built with the helpers below and
 * traversal steps with those of the shared test header. Input that cannot be written is passed
 * inside a lambda to misuseOf, which turns the exception into its message so that the exact text
 * can be compared.
 */
#include "lib/vexlwrite/generate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/vexlwrite/generate_test_util.h"
#include "lib/vexlwrite/misuse.h"
#include "platform/dynval/value.h"

namespace vexlwrite {
namespace {

using testutil::attr;
using testutil::index;
using testutil::misuseOf;
using testutil::root;

using dynval::Value;

// Takes decimal text so that fractions and very large exponents can be given exactly. The text
// must parse, as the result is unwrapped without a check.
Value num(std::string_view decimal) { return dynval::NumberVal(dynval::Number::Parse(decimal).value()); }
Value list(std::vector<Value> elems) { return dynval::ListVal(std::move(elems)).value(); }
// The std::map parameter sorts the attributes, so the order in which a case lists them does not
// reach the writer.
Value object(std::map<std::string, Value> attrs) { return dynval::ObjectVal(std::move(attrs)); }

TEST(EscapeQuotedStringLit, Characters) {
  struct Case {
    std::string in, want;
  };
  // The template cases come in pairs: a sign before a brace is doubled, while one before another
  // character or at the end of the text stays single. The later cases show that printable
  // characters outside ASCII are kept and that unprintable ones take four or eight hex digits.
  const Case cases[] = {
      {"", ""},
      {"a\"\\\t", "a\\\"\\\\\\t"},
      {"\n\r", "\\n\\r"},
      {"${x}", "$${x}"},
      {"%{", "%%{"},
      {"$x", "$x"},
      {"a$", "a$"},
      {"100%", "100%"},
      {"$${", "$$${"},
      {"\u00a0", "\\u00a0"},
      {"\u2028", "\\u2028"},
      {"\x01", "\\u0001"},
      {"\x7f", "\\u007f"},
      {"\u00e9 \u65e5", "\u00e9 \u65e5"},
      {"\U0001F600", "\U0001F600"},   // an emoji is a symbol
      {"\U000F0000", "\\U000f0000"},  // private use above U+FFFF
      {"\U0001FFFE", "\\U0001fffe"},  // not a character
      {"a\xff" "b", "a\uFFFD" "b"},
      {"\xe2\x82", "\uFFFD\uFFFD"},   // a cut sequence, byte by byte
  };
  for (const Case& c : cases) EXPECT_EQ(escapeQuotedStringLit(c.in), c.want) << c.in;
}

TEST(TokensForValue, StringTokens) {
  Tokens toks = TokensForValue(dynval::StringVal("a\"\\\t"));
  // Stops the test on another count, because the lines below index the list.
  ASSERT_EQ(toks.size(), 3u);
  EXPECT_EQ(toks[0]->Type, vexlsyntax::TokenOQuote);
  EXPECT_EQ(toks[0]->Bytes, "\"");
  EXPECT_EQ(toks[1]->Type, vexlsyntax::TokenQuotedLit);
  // The four input characters become seven: the letter stays, and the quote, the backslash and the
  // tab each take two.
  EXPECT_EQ(toks[1]->Bytes, "a\\\"\\\\\\t");
  EXPECT_EQ(toks[2]->Type, vexlsyntax::TokenCQuote);
  EXPECT_EQ(toks[2]->Bytes, "\"");

  Tokens empty = TokensForValue(dynval::StringVal(""));
  // No literal token stands between the quotes of an empty string, so a caller cannot count on
  // finding three tokens.
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0]->Type, vexlsyntax::TokenOQuote);
  EXPECT_EQ(empty[1]->Type, vexlsyntax::TokenCQuote);
  EXPECT_EQ(empty.Bytes(), "\"\"");
}

// Maps and objects are written in byte order of their keys, whatever the order given: 1x, a, b,
// c-d. The equals signs line up after the widest name, so the four characters of the quoted "1x"
// put four spaces after a and two after c-d. An entry whose value spans several lines is not
// aligned with its neighbour, as o and long show.
TEST(TokensForValue, Text) {
  struct Case {
    const char* name;
    Value v;
    std::string want;
  };
  const Case cases[] = {
      {"string", dynval::StringVal("${x} and %{y} for 100%"), "\"$${x} and %%{y} for 100%\""},
      {"invalid byte", dynval::StringVal("\xff"), "\"\uFFFD\""},
      {"true", dynval::True(), "true"},
      {"false", dynval::False(), "false"},
      {"null string", dynval::NullVal(dynval::StringType()), "null"},
      {"null list", dynval::NullVal(dynval::ListType(dynval::StringType())), "null"},
      {"int", dynval::NumberIntVal(5), "5"},
      {"negative fraction", num("-2.5"), "-2.5"},
      {"decimal fraction", num("0.1"), "0.1"},
      {"large", num("1e20"), "100000000000000000000"},
      {"small", num("1e-5"), "0.00001"},
      // Too long for plain notation: the exponent form reads back the same.
      {"huge", num("1e10001"), "1e+10001"},
      {"+inf", dynval::PositiveInfinity(), "+Inf"},
      {"-inf", dynval::NegativeInfinity(), "-Inf"},
      {"empty list", dynval::ListValEmpty(dynval::StringType()), "[]"},
      {"empty tuple", dynval::EmptyTupleVal(), "[]"},
      {"empty map", dynval::MapValEmpty(dynval::StringType()), "{}"},
      {"empty object", dynval::EmptyObjectVal(), "{}"},
      {"list", list({dynval::NumberIntVal(1), dynval::NumberIntVal(-2)}), "[1, -2]"},
      {"set", dynval::SetVal({dynval::StringVal("b"), dynval::StringVal("a")}).value(), "[\"a\", \"b\"]"},
      {"tuple", dynval::TupleVal({dynval::True(), dynval::StringVal("x"), dynval::NullVal(dynval::NumberType())}),
       "[true, \"x\", null]"},
      {"object keys",
       object({{"b", dynval::NumberIntVal(2)},
               {"a", dynval::NumberIntVal(1)},
               {"c-d", dynval::StringVal("x")},
               {"1x", dynval::True()}}),
       "{\n  \"1x\" = true\n  a    = 1\n  b    = 2\n  c-d  = \"x\"\n}"},
      {"map keys", dynval::MapVal({{"a b", dynval::NumberIntVal(1)}, {"z", dynval::NumberIntVal(2)}}).value(),
       "{\n  \"a b\" = 1\n  z     = 2\n}"},
      {"object in a list", list({object({{"a", dynval::NumberIntVal(1)}, {"bb", dynval::NumberIntVal(2)}})}),
       "[{\n  a  = 1\n  bb = 2\n}]"},
      {"nested object",
       object({{"o", object({{"x", dynval::NumberIntVal(1)}})}, {"long", list({dynval::NumberIntVal(1)})}}),
       "{\n  long = [1]\n  o = {\n    x = 1\n  }\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(TokensForValue(c.v).Bytes(), c.want) << c.name;
}

TEST(TokensForValue, Misuse) {
  EXPECT_EQ(misuseOf([] { (void)TokensForValue(dynval::UnknownVal(dynval::StringType())); }),
            "cannot produce tokens for unknown value");
  // The dynamic value is itself unknown, so the check for unknown values reports it before the one
  // for dynamic types is reached.
  EXPECT_EQ(misuseOf([] { (void)TokensForValue(dynval::DynamicVal()); }), "cannot produce tokens for unknown value");
  // An unknown element deep inside is found while writing.
  EXPECT_EQ(misuseOf([] {
              (void)TokensForValue(
                  dynval::TupleVal({dynval::True(), object({{"a", dynval::UnknownVal(dynval::NumberType())}})}));
            }),
            "cannot produce tokens for unknown value");

  dynval::Type capsule = dynval::CapsuleType("thing", typeid(int));
  Value thing = dynval::CapsuleVal<int>(capsule, std::make_shared<const int>(1));
  // The message holds the debug form of the value, so the expected text is computed from the value
  // rather than spelled out.
  EXPECT_EQ(misuseOf([&] { (void)TokensForValue(thing); }), "cannot produce tokens for " + thing.DebugString());

  // An empty Value is neither known nor null in a useful sense; the writer has to test for it
  // first, and reports it with the message for unsupported values.
  EXPECT_EQ(misuseOf([] { (void)TokensForValue(Value()); }), "cannot produce tokens for " + Value().DebugString());
  // Marked values must be unmarked by their owner first.
  Value marked = dynval::StringVal("s").Mark("sensitive");
  EXPECT_EQ(misuseOf([&] { (void)TokensForValue(marked); }), "cannot produce tokens for " + marked.DebugString());

  // A command turns misuse into an error of its own.
  auto res = CatchMisuse([] { return TokensForValue(dynval::UnknownVal(dynval::BoolType())); });
  // The error is read just below, which is valid only when the result holds one.
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().Text(), "cannot produce tokens for unknown value");
  auto ok = CatchMisuse([] { return TokensForValue(dynval::True()); });
  ASSERT_TRUE(ok.ok());
  // A call that raises nothing hands its result through unchanged.
  EXPECT_EQ(ok->Bytes(), "true");
}

TEST(TokensForTraversal, Steps) {
  EXPECT_EQ(TokensForTraversal({root("var"), attr("x"), index(dynval::NumberIntVal(0))}).Bytes(), "var.x[0]");
  EXPECT_EQ(TokensForTraversal({root("var"), attr("x"), index(dynval::StringVal("k"))}).Bytes(), "var.x[\"k\"]");
  // The sign of a negative index stays tight against the bracket and the digit.
  EXPECT_EQ(TokensForTraversal({root("a"), index(dynval::NumberIntVal(-1)), attr("b")}).Bytes(), "a[-1].b");
  // Relative traversals start with their first step.
  EXPECT_EQ(TokensForTraversal({attr("x"), index(dynval::NumberIntVal(2))}).Bytes(), ".x[2]");
  // A traversal without steps is no misuse and gives an empty list.
  EXPECT_EQ(TokensForTraversal({}).Bytes(), "");

  vexl::Traversal splat{root("a"), std::make_shared<vexl::TraverseSplat>(nullptr, vexl::Range{})};
  // The root before the splat is accepted, so the exception comes at the second step. The tokens
  // made up to then are in a local list and are lost with it.
  EXPECT_EQ(misuseOf([&] { (void)TokensForTraversal(splat); }), "unsupported traversal step type vexl.TraverseSplat");
  // An index key is written as a value, so the message is the one of the value writer and does not
  // mention traversals.
  EXPECT_EQ(misuseOf([] { (void)TokensForTraversal({root("a"), index(dynval::UnknownVal(dynval::NumberType()))}); }),
            "cannot produce tokens for unknown value");
}

TEST(TokensForObject, EntriesInGivenOrder) {
  EXPECT_EQ(TokensForObject({}).Bytes(), "{}");

  // Kept in a variable of its own so that its records can be looked at after they have been used
  // in an entry.
  Tokens value = TokensForValue(dynval::StringVal("v"));
  std::vector<ObjectAttrTokens> attrs{
      {TokensForIdentifier("zeta"), TokensForValue(dynval::NumberIntVal(1))},
      {TokensForValue(dynval::StringVal("a b")), value},
      {TokensForIdentifier("m"), TokensForTraversal({root("var"), attr("x")})},
  };
  Tokens toks = TokensForObject(attrs);
  // The order is the given one, not sorted: zeta stays ahead of m. The quoted name is the widest
  // with five characters, so zeta gets two spaces before its equals sign and m gets five.
  EXPECT_EQ(toks.Bytes(), "{\n  zeta  = 1\n  \"a b\" = \"v\"\n  m     = var.x\n}");
  // The entries' own records are in the result and were laid out there.
  EXPECT_EQ(value[0]->SpacesBefore, 1);
  bool shared = false;
  // Compares pointers, not contents, so an equal copy of the record would not count.
  for (const TokenPtr& t : toks) shared = shared || t == value[0];
  EXPECT_TRUE(shared);
}

TEST(TokensForIdentifier, OneUncheckedToken) {
  // The spaces in the name show that it is not validated: the whole text becomes one identifier
  // token, although it would not scan as one.
  Tokens toks = TokensForIdentifier("not an ident");
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0]->Type, vexlsyntax::TokenIdent);
  EXPECT_EQ(toks[0]->Bytes, "not an ident");
  // The count is that of a new token, as this function does not call format.
  EXPECT_EQ(toks[0]->SpacesBefore, 0);
}

}  // namespace
}  // namespace vexlwrite
