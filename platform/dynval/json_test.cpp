/*
 * Checks Marshal over one table, with values that encode and values that are refused side by side,
 * since errors come back as text with a prefix.
 */
#include "platform/dynval/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dynval/values_test_util.h"

namespace {

using namespace dynval;
using namespace dynval::testutil;

std::string marshal(const Value& v) {
  auto r = Marshal(v);
  if (!r.ok()) return "error: " + r.error().Text();
  return *r;
}

TEST(JSON, Encoding) {
  struct Case {
    Value in;
    std::string out;
  };
  // 1e25 is written with all its digits, while 1e10001 is refused as too large for that. The set
  // given as b, a comes out as a, b. The attribute é follows z because its UTF-8 bytes lie above
  // ASCII. In a list with an unknown second element the error names element 1, as indexes start at
  // zero; a mark on an object's attribute is reported with the attribute's name.
  const std::vector<Case> cases = {
      {NullVal(StringType()), "null"},
      {True(), "true"},
      {num(5), "5"},
      {numText("-0.1"), "-0.1"},
      {numText("1e25"), "10000000000000000000000000"},
      {numText("0.000001"), "0.000001"},
      {str("a\"b<\n"), R"("a\"b\u003c\n")"},
      {list({num(1), num(2)}), "[1,2]"},
      {ListValEmpty(StringType()), "[]"},
      {TupleVal({str("a"), True(), NullVal(NumberType())}), R"(["a",true,null])"},
      {set({str("b"), str("a")}), R"(["a","b"])"},
      // keys in byte order
      {map({{"b", num(1)}, {"B", num(2)}, {"a", num(3)}}), R"({"B":2,"a":3,"b":1})"},
      {ObjectVal({{"z", EmptyObjectVal()}, {"\u00e9", num(1)}, {"y", ListValEmpty(NumberType())}}),
       "{\"y\":[],\"z\":{},\"\u00e9\":1}"},
      // what cannot be encoded
      {UnknownVal(StringType()), "error: value must be known"},
      {list({num(1), UnknownVal(NumberType())}), "error: element 1: value must be known"},
      {ObjectVal({{"a", num(1).Mark("s")}}), R"(error: attribute "a": value has marks, so it cannot be encoded as JSON)"},
      {num(1).Mark("s"), "error: value has marks, so it cannot be encoded as JSON"},
      {PositiveInfinity(), "error: an infinite number cannot be encoded as JSON"},
      {map({{"k", NegativeInfinity()}}), R"(error: element "k": an infinite number cannot be encoded as JSON)"},
      {numText("1e10001"), "error: the number 1e+10001 is too large to write without an exponent"},
      {CapsuleVal(CapsuleType("thing", typeid(int)), std::make_shared<const int>(1)),
       "error: a value of type thing cannot be encoded as JSON"},
  };
  // The debug text of the value identifies the failing row.
  for (const auto& c : cases) EXPECT_EQ(marshal(c.in), c.out) << c.in.DebugString();
}

}  // namespace
