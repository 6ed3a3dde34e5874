/*
 * Decodes values into C++ variables and, for failures, looks at the reason given and at the
 * target, which must still hold its earlier value. Targets therefore start from something
 * recognisable, such as "before" or 7. Conversion to the implied type is shown as the step that
 * goes before decoding when the value's own type differs.
 */
#include "platform/dynval/native.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dynval/convert.h"
#include "platform/dynval/values_test_util.h"

namespace {

using namespace dynval;
using namespace dynval::testutil;

TEST(Native, ImpliedTypes) {
  EXPECT_TRUE(ImpliedType<std::string>()->Equals(StringType()));
  EXPECT_TRUE(ImpliedType<bool>()->Equals(BoolType()));
  EXPECT_TRUE(ImpliedType<std::vector<std::string>>()->Equals(ListType(StringType())));
  auto none = ImpliedType<std::vector<int>>();
  ASSERT_FALSE(none.ok());
  // Only a fixed part of the message is looked for, as the type name in it depends on the
  // compiler.
  EXPECT_NE(none.error().Text().find("no dynamic type is implied by the native type"), std::string::npos);
}

TEST(Native, Text) {
  std::string out = "before";
  EXPECT_TRUE(FromValue(str("x"), &out).ok());
  EXPECT_EQ(out, "x");

  struct Case {
    Value in;
    std::string err;
  };
  // DynamicVal counts as unknown, which is reported ahead of its type not being string.
  const std::vector<Case> cases = {
      {NullVal(StringType()), "null value is not allowed"},
      {UnknownVal(StringType()), "value must be known"},
      {DynamicVal(), "value must be known"},
      {str("x").Mark("s"), "value has marks, so it cannot be stored in a native value"},
      {num(1), "string required"},
  };
  for (const auto& c : cases) {
    out = "before";
    auto err = FromValue(c.in, &out);
    EXPECT_EQ(err.Text(), c.err) << c.in.DebugString();
    EXPECT_EQ(out, "before") << "the target is unchanged";
  }
}

TEST(Native, Bool) {
  bool out = false;
  EXPECT_TRUE(FromValue(True(), &out).ok());
  EXPECT_TRUE(out);
  EXPECT_EQ(FromValue(NullVal(BoolType()), &out).Text(), "null value is not allowed");
  EXPECT_EQ(FromValue(UnknownVal(BoolType()), &out).Text(), "value must be known");
  EXPECT_EQ(FromValue(str("true"), &out).Text(), "bool required");
  // Still true from the first store: the three failed ones in between left it alone.
  EXPECT_TRUE(out);
}

TEST(Native, ListOfTexts) {
  const std::vector<std::string> before = {"old"};
  std::vector<std::string> out = before;

  // Numbers become their texts through the conversion to the implied type.
  Value converted = Convert(TupleVal({str("a"), num(1)}), *ImpliedType<std::vector<std::string>>()).value();
  EXPECT_TRUE(FromValue(converted, &out).ok());
  EXPECT_EQ(out, (std::vector<std::string>{"a", "1"}));

  // Starts from a non-empty vector again, so the empty result must come from the store.
  out = before;
  EXPECT_TRUE((FromValue(NullVal(ListType(StringType())), &out)).ok());
  EXPECT_TRUE(out.empty()) << "a null list is an empty list";

  struct Case {
    Value in;
    std::string err;
  };
  // In the rows with a bad second element, "a" has already been decoded when the failure comes,
  // yet none of it reaches the target. The list of numbers is refused for its whole type before an
  // element is looked at.
  const std::vector<Case> cases = {
      {UnknownVal(ListType(StringType())), "value must be known"},
      {list({str("a"), NullVal(StringType())}), "null value is not allowed"},
      {list({str("a"), UnknownVal(StringType())}), "value must be known"},
      {list({str("a")}).Mark("s"), "value has marks, so it cannot be stored in a native value"},
      {list({str("a"), str("b").Mark("s")}), "value has marks, so it cannot be stored in a native value"},
      {list({num(1)}), "list of string required"},
  };
  for (const auto& c : cases) {
    out = before;
    EXPECT_EQ(FromValue(c.in, &out).Text(), c.err) << c.in.DebugString();
    EXPECT_EQ(out, before) << "the target is written only when every element succeeded";
  }
}

TEST(Native, UnsupportedTarget) {
  int out = 7;
  // The value is a number, but int has no decoding, so the target type alone makes this fail.
  EXPECT_FALSE((FromValue(num(1), &out)).ok());
  EXPECT_EQ(out, 7);
}

}  // namespace
