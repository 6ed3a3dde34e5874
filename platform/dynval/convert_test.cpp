/*
 * Checks the values and error texts that conversions give, and which pairs of types have a
 * conversion in the safe and in the permissive mode. Most tests are tables whose rows go through
 * runTable to convert, which renders a result as its debug text and a failure as "error: " plus
 * its text, so both outcomes compare as plain strings. The expectations therefore rest on the
 * wording of DebugString as much as on the conversions. Later tests take a Conversion from
 * GetConversion or GetConversionUnsafe and apply it themselves, and the death tests apply one to a
 * value it was not made for. The tests share no state and can run in any order.
 */
#include "platform/dynval/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dynval/values_test_util.h"

namespace {

using namespace dynval;

using namespace dynval::testutil;

// The converted value's debug text, or "error: <text>".
std::string convert(const Value& v, const Type& t) {
  // Convert works in the permissive mode, so a row that passes here does not show that the safe
  // mode has the conversion too; the mode table further down does that.
  auto r = Convert(v, t);
  if (!r.ok()) return "error: " + r.error().Text();
  return r->DebugString();
}

// One row of a table. The expected text is the whole debug text, with refinements and marks, so a
// lost mark or a changed length bound fails the row just as a wrong value does.
struct ConvertCase {
  Value in;
  Type want;
  std::string out;
};

void runTable(const std::vector<ConvertCase>& cases) {
  for (const auto& c : cases) {
    // An EXPECT lets the remaining rows run after a mismatch. All rows report this same source
    // line, so the streamed input and target type are what identify the failing one.
    EXPECT_EQ(convert(c.in, c.want), c.out) << c.in.DebugString() << " to " << c.want.DebugString();
  }
}

TEST(Convert, Primitives) {
  // The wording tells the two kinds of failure apart: number 1 to bool gives "bool required"
  // because the types have no conversion, while the string "1" gives "a bool is required" because
  // only that value is unfit. Number strings are compared after parsing, so "-12.5e1" is -12.5
  // times 10 and prints as -125, and "007" loses its leading zeros.
  runTable({
      // number -> string: the shortest print, never an exponent
      {num(5), StringType(), R"(dynval.StringVal("5"))"},
      {numText("0.1"), StringType(), R"(dynval.StringVal("0.1"))"},
      {numText("-2.5e-3"), StringType(), R"(dynval.StringVal("-0.0025"))"},
      {numText("1e20"), StringType(), R"(dynval.StringVal("100000000000000000000"))"},
      {PositiveInfinity(), StringType(), R"(dynval.StringVal("+Inf"))"},
      // bool -> string
      {True(), StringType(), R"(dynval.StringVal("true"))"},
      {False(), StringType(), R"(dynval.StringVal("false"))"},
      // string -> number, by the strict grammar
      {str("1.0"), NumberType(), "dynval.NumberVal(1)"},
      {str("-12.5e1"), NumberType(), "dynval.NumberVal(-125)"},
      {str("007"), NumberType(), "dynval.NumberVal(7)"},
      {str(""), NumberType(), "error: a number is required"},
      {str(" 1"), NumberType(), "error: a number is required"},
      {str("."), NumberType(), "error: a number is required"},
      {str("1e"), NumberType(), "error: a number is required"},
      {str("0x10"), NumberType(), "error: a number is required"},
      {str("inf"), NumberType(), "error: a number is required"},
      {str("NaN"), NumberType(), "error: a number is required"},
      {str("."), NumberType(), "error: a number is required"},
      {str("1e"), NumberType(), "error: a number is required"},
      {str("abc"), NumberType(), "error: a number is required"},
      // string -> bool: only the two words
      {str("true"), BoolType(), "dynval.True"},
      {str("false"), BoolType(), "dynval.False"},
      {str("True"), BoolType(), "error: a bool is required"},
      {str("1"), BoolType(), "error: a bool is required"},
      {str(""), BoolType(), "error: a bool is required"},
      // no conversion between number and bool
      {num(1), BoolType(), "error: bool required"},
      {True(), NumberType(), "error: number required"},
      // the same type and the dynamic pseudo-type keep the value
      {str("x"), StringType(), R"(dynval.StringVal("x"))"},
      {num(3), DynamicPseudoType(), "dynval.NumberVal(3)"},
  });
}

TEST(Convert, NumberBeyondPrintableRangeFailsToBecomeAString) {
  // Written out, this is a 1 followed by 10001 zeros, 10002 digits in all. The conversion must
  // report an error here, not fall back to an exponent.
  auto r = Convert(numText("1e10001"), StringType());
  ASSERT_FALSE(r.ok());
  // Only a fragment of the text is matched, so the words around it may change without breaking the
  // test.
  EXPECT_NE(r.error().Text().find("too large to write without an exponent"), std::string::npos) << r.error().Text();
}

TEST(Convert, Collections) {
  // Attribute "b" holds a string that is no number. That makes conversions needing a number there
  // fail at "b", while the target with "a" alone succeeds because "b" is dropped before it could
  // fail.
  Value obj = ObjectVal({{"a", num(1)}, {"b", str("x")}});
  // An error names an element when the failure belongs to that element: the list inside the tuple
  // fails at "element 1", and the string "no" in the second inner list gives "element 1: element
  // 0". A list of lists to a list of strings fails on its element type instead, so that text has
  // no index. For a list of the dynamic pseudo-type the elements are unified first: 1 and "a" meet
  // at string, so 1 becomes "1". Going to a set, 2, 1, 2 becomes 1, 2.
  runTable({
      // tuple -> list(string): every element converts
      {TupleVal({str("a"), num(1)}), ListType(StringType()),
       R"(dynval.ListVal(dynval.StringVal("a"), dynval.StringVal("1")))"},
      {TupleVal({str("a"), ListValEmpty(StringType())}), ListType(StringType()),
       "error: element 1: string required"},
      {TupleVal({str("a"), str("b")}), ListType(NumberType()), "error: element 0: a number is required"},
      {EmptyTupleVal(), ListType(StringType()), "dynval.ListValEmpty(dynval.String)"},
      // tuple -> list of the dynamic pseudo-type: the elements' unified type
      {TupleVal({num(1), str("a")}), ListType(DynamicPseudoType()),
       R"(dynval.ListVal(dynval.StringVal("1"), dynval.StringVal("a")))"},
      {TupleVal({num(1), ListValEmpty(StringType())}), ListType(DynamicPseudoType()),
       "error: all list elements must have the same type"},
      {EmptyTupleVal(), ListType(DynamicPseudoType()), "dynval.ListValEmpty(dynval.DynamicPseudoType)"},
      // tuple -> set
      {TupleVal({str("b"), str("a"), str("b")}), SetType(StringType()),
       R"(dynval.SetVal(dynval.StringVal("a"), dynval.StringVal("b")))"},
      // list <-> set
      {list({num(2), num(1), num(2)}), SetType(NumberType()), "dynval.SetVal(dynval.NumberVal(1), dynval.NumberVal(2))"},
      {set({num(2), num(1)}), ListType(StringType()),
       R"(dynval.ListVal(dynval.StringVal("1"), dynval.StringVal("2")))"},
      {list({str("x")}), ListType(NumberType()), "error: element 0: a number is required"},
      {ListValEmpty(NumberType()), ListType(StringType()), "dynval.ListValEmpty(dynval.String)"},
      // object -> map
      {obj, MapType(StringType()),
       R"(dynval.MapVal({"a": dynval.StringVal("1"), "b": dynval.StringVal("x")}))"},
      {obj, MapType(NumberType()), R"(error: attribute "b": a number is required)"},
      {ObjectVal({{"a", num(1)}, {"b", ListValEmpty(NumberType())}}), MapType(StringType()),
       R"(error: attribute "b": string required)"},
      {EmptyObjectVal(), MapType(StringType()), "dynval.MapValEmpty(dynval.String)"},
      // map -> map, map -> object (the permissive mode)
      {map({{"k", str("1")}}), MapType(NumberType()), R"(dynval.MapVal({"k": dynval.NumberVal(1)}))"},
      {map({{"k", str("y")}}), MapType(NumberType()), R"(error: element "k": a number is required)"},
      {map({{"a", str("1")}, {"extra", str("x")}}), ObjectType({{"a", NumberType()}}),
       R"(dynval.ObjectVal({"a": dynval.NumberVal(1)}))"},
      {map({{"b", str("1")}}), ObjectType({{"a", NumberType()}}),
       R"(error: map has no element for required attribute "a")"},
      // object -> object: attributes kept by name, the others dropped
      {obj, ObjectType({{"a", StringType()}}), R"(dynval.ObjectVal({"a": dynval.StringVal("1")}))"},
      {obj, ObjectType({{"a", NumberType()}, {"b", NumberType()}}), R"(error: attribute "b": a number is required)"},
      {obj, ObjectType({{"c", NumberType()}}), R"(error: attribute "c" is required)"},
      {obj, ObjectType({{"c", NumberType()}, {"d", NumberType()}}), R"(error: attributes "c" and "d" are required)"},
      {obj, ObjectType({{"c", NumberType()}, {"d", NumberType()}, {"e", NumberType()}}),
       R"(error: attributes "c", "d", and "e" are required)"},
      {obj, ObjectType({{"a", ListType(NumberType())}}), R"(error: attribute "a": list of number required)"},
      // tuple -> tuple
      {TupleVal({num(1), True()}), TupleType({StringType(), StringType()}),
       R"(dynval.TupleVal(dynval.StringVal("1"), dynval.StringVal("true")))"},
      {TupleVal({num(1)}), TupleType({StringType(), StringType()}), "error: a tuple of 2 elements is required"},
      // nested paths
      {TupleVal({ObjectVal({{"a", str("x")}})}), ListType(ObjectType({{"a", NumberType()}})),
       R"(error: element 0: attribute "a": a number is required)"},
      {list({list({str("1")}), list({str("no")})}), ListType(ListType(NumberType())),
       "error: element 1: element 0: a number is required"},
      // kinds without a conversion
      {map({{"a", num(1)}}), ListType(NumberType()), "error: list of number required"},
      {list({num(1)}), MapType(NumberType()), "error: map of number required"},
      {list({num(1)}), StringType(), "error: string required"},
      {obj, StringType(), "error: string required"},
      {list({ListValEmpty(NumberType())}), ListType(StringType()), "error: incorrect list element type: string required"},
  });
}

TEST(Convert, UnknownNullAndMarkedInput) {
  // An unknown list of exactly three elements, so both length bounds are 3. Converted to a set,
  // its lower bound falls to 1, since all three elements may turn out equal, while the upper bound
  // stays 3.
  Value refinedList = UnknownVal(ListType(NumberType())).Refine().NotNull().CollectionLength(3).NewValue();
  // Refinements carry over only as far as they are known: the unknown tuple of two elements gives
  // a list of length 2 but no NotNull, because the tuple itself may be null. A mark on a tuple
  // element stays on the list element, but in a set it moves to the set as a whole.
  runTable({
      {UnknownVal(NumberType()), StringType(), "dynval.UnknownVal(dynval.String)"},
      {UnknownVal(NumberType()).RefineNotNull(), StringType(),
       "dynval.UnknownVal(dynval.String).Refine().NotNull().NewValue()"},
      {NullVal(NumberType()), StringType(), "dynval.NullVal(dynval.String)"},
      {NullVal(StringType()), NumberType(), "dynval.NullVal(dynval.Number)"},
      {DynamicVal(), StringType(), "dynval.UnknownVal(dynval.String)"},
      {NullVal(DynamicPseudoType()), ListType(StringType()), "dynval.NullVal(dynval.List(dynval.String))"},
      // between collections the length bounds stay; a set may merge elements
      {refinedList, ListType(StringType()),
       "dynval.UnknownVal(dynval.List(dynval.String)).Refine().NotNull().CollectionLengthLowerBound(3)."
       "CollectionLengthUpperBound(3).NewValue()"},
      {refinedList, SetType(NumberType()),
       "dynval.UnknownVal(dynval.Set(dynval.Number)).Refine().NotNull().CollectionLengthLowerBound(1)."
       "CollectionLengthUpperBound(3).NewValue()"},
      {UnknownVal(TupleType({NumberType(), NumberType()})), ListType(StringType()),
       "dynval.UnknownVal(dynval.List(dynval.String)).Refine().CollectionLengthLowerBound(2)."
       "CollectionLengthUpperBound(2).NewValue()"},
      // a target with dynamic parts takes the source's types there
      {UnknownVal(ListType(StringType())), ListType(DynamicPseudoType()), "dynval.UnknownVal(dynval.List(dynval.String))"},
      {NullVal(MapType(NumberType())), MapType(DynamicPseudoType()), "dynval.NullVal(dynval.Map(dynval.Number))"},
      // unknown and null elements
      {TupleVal({UnknownVal(NumberType()), NullVal(BoolType()), DynamicVal()}), ListType(StringType()),
       "dynval.ListVal(dynval.UnknownVal(dynval.String), dynval.NullVal(dynval.String), "
       "dynval.UnknownVal(dynval.String))"},
      // marks are kept where they were
      {num(1).Mark("s"), StringType(), R"(dynval.StringVal("1").Mark("s"))"},
      {UnknownVal(NumberType()).Mark("s"), StringType(), R"(dynval.UnknownVal(dynval.String).Mark("s"))"},
      {NullVal(NumberType()).Mark("s"), StringType(), R"(dynval.NullVal(dynval.String).Mark("s"))"},
      {TupleVal({str("a"), num(1).Mark("s")}).Mark("t"), ListType(StringType()),
       R"(dynval.ListVal(dynval.StringVal("a"), dynval.StringVal("1").Mark("s")).Mark("t"))"},
      {TupleVal({num(1).Mark("s")}), SetType(StringType()), R"(dynval.SetVal(dynval.StringVal("1")).Mark("s"))"},
      {str("x").Mark("s"), NumberType(), "error: a number is required"},
  });
}

TEST(Convert, TypeDecidesBeforeTheValue) {
  // An unknown value still needs a conversion of its type: an unknown list
  // cannot become a bool.
  EXPECT_EQ(convert(UnknownVal(ListType(BoolType())), BoolType()), "error: bool required");
  // A null is held to the same rule: it becomes a null of the target type only if the types have a
  // conversion.
  EXPECT_EQ(convert(NullVal(ListType(BoolType())), BoolType()), "error: bool required");
}

TEST(Convert, SafeAndPermissiveConversions) {
  // One pair of types with the expected presence of a conversion in each mode. Only presence is
  // checked, as no value is involved.
  struct ModeCase {
    Type in, out;
    bool safe, unsafe;
  };
  // Each row that is true for the safe mode is true for the permissive one as well. For compound
  // types the elements decide: a tuple of string and number goes safely to a list of string, but a
  // list of number needs string to number, which can fail on the value, so that row is permissive
  // only.
  const std::vector<ModeCase> cases = {
      {NumberType(), StringType(), true, true},
      {BoolType(), StringType(), true, true},
      {StringType(), NumberType(), false, true},
      {StringType(), BoolType(), false, true},
      {NumberType(), BoolType(), false, false},
      {SetType(StringType()), ListType(StringType()), true, true},
      {ListType(StringType()), SetType(StringType()), false, true},
      {MapType(StringType()), ObjectType({{"a", StringType()}}), false, true},
      {ObjectType({{"a", StringType()}}), MapType(StringType()), true, true},
      {TupleType({StringType(), NumberType()}), ListType(StringType()), true, true},
      {TupleType({StringType(), NumberType()}), ListType(NumberType()), false, true},
      {DynamicPseudoType(), StringType(), false, true},
      {StringType(), DynamicPseudoType(), true, true},
      {ListType(StringType()), ListType(StringType()), true, true},
      {ListType(NumberType()), MapType(NumberType()), false, false},
  };
  for (const auto& c : cases) {
    // The bool operator of Conversion is explicit, so the comparison needs the cast.
    EXPECT_EQ(static_cast<bool>(GetConversion(c.in, c.out)), c.safe) << c.in.DebugString() << " " << c.out.DebugString();
    EXPECT_EQ(static_cast<bool>(GetConversionUnsafe(c.in, c.out)), c.unsafe)
        << c.in.DebugString() << " " << c.out.DebugString();
  }
  // From the dynamic pseudo-type (a conditional's null result): null and
  // unknown values of the target type.
  Conversion fromDynamic = GetConversionUnsafe(DynamicPseudoType(), NumberType());
  EXPECT_EQ(fromDynamic(NullVal(DynamicPseudoType()))->DebugString(), "dynval.NullVal(dynval.Number)");
  EXPECT_EQ(fromDynamic(DynamicVal().Mark("s"))->DebugString(), R"(dynval.UnknownVal(dynval.Number).Mark("s"))");
  // The dynamic pseudo-type may also sit inside a source type: attribute "a" becomes an unknown
  // string, while "b" already has its target type and keeps its value.
  EXPECT_EQ(convert(ObjectVal({{"a", DynamicVal()}, {"b", str("x")}}), ObjectType({{"a", StringType()}, {"b", StringType()}})),
            R"(dynval.ObjectVal({"a": dynval.UnknownVal(dynval.String), "b": dynval.StringVal("x")}))");

  // A conversion chosen from types applies to any value of the type.
  Conversion c = GetConversion(TupleType({StringType(), NumberType()}), ListType(StringType()));
  auto v = c(TupleVal({str("a"), num(2)}));
  // ASSERT ends the test on failure, which keeps the dereference below from touching a result that
  // holds an error.
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->DebugString(), R"(dynval.ListVal(dynval.StringVal("a"), dynval.StringVal("2")))");
}

TEST(Convert, CapsulesOnlyToThemselves) {
  Type cap = CapsuleType("thing", typeid(int));
  Value v = CapsuleVal(cap, std::make_shared<const int>(3));
  EXPECT_TRUE(Convert(v, cap).ok());
  EXPECT_EQ(convert(v, StringType()), "error: string required");
  // The mismatch text uses the name given to the capsule type, hence "thing required".
  EXPECT_EQ(convert(str("x"), cap), "error: thing required");
}

TEST(Convert, LongTuple) {
  std::vector<Value> elems;
  // Even positions hold the string "s" and odd ones their own index as a number, so the element
  // conversions differ along the tuple. Position 999 is odd and must come out as the string "999".
  for (int i = 0; i < 1000; ++i) elems.push_back(i % 2 ? num(i) : str("s"));
  auto r = Convert(TupleVal(elems), ListType(StringType()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->LengthInt(), 1000);
  EXPECT_EQ(r->AsValues()[999].AsString(), "999");
}

}  // namespace

namespace {

using namespace dynval;

// EXPECT_DEATH runs its statement in a child process and matches the message it leaves. GoogleTest
// runs suites whose names end in DeathTest before the others, so the suffix matters.
TEST(ConvertDeathTest, AConversionAppliedToAnotherTypeStops) {
  Conversion c = GetConversion(TupleType({StringType(), NumberType()}), ListType(StringType()));
  // The value is a tuple as well, but with one element instead of two: the check looks at the
  // whole type, not only at its kind. The object below fails likewise, having attribute "b" where
  // the source type has "a".
  EXPECT_DEATH((void)c(TupleVal({StringVal("a")})), "a conversion applied to a value of type tuple");
  Conversion m = GetConversion(ObjectType({{"a", NumberType()}}), MapType(StringType()));
  EXPECT_DEATH((void)m(ObjectVal({{"b", NumberIntVal(1)}})), "a conversion applied to a value of type object");
  EXPECT_DEATH((void)Conversion()(StringVal("a")), "applying no conversion");
}

}  // namespace
