/*
 * Pins down how values are built, read, compared and printed. The tests make values through the
 * constructors and short helpers, apply an operation and compare the outcome. Several run a table
 * of named cases and compare debug texts, since one text shows type, state, refinements and marks
 * together; a change in the notation therefore shows up in many of them. Constructors that can
 * refuse input are checked through their result, misuse of an operation through death tests. The
 * tests share no state and can run in any order.
 */
#include "platform/dynval/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dynval/values_test_util.h"

namespace {

using namespace dynval;

using namespace dynval::testutil;

TEST(Value, StringsAreKeptInNFC) {
  // The letter e with a combining acute (bytes 65 CC 81) composes to the single code point U+00E9
  // (C3 A9).
  EXPECT_EQ(str("e\u0301").AsString(), "\u00E9");
  EXPECT_EQ(str("\u1100\u1161\u11A8").AsString(), "\uAC01");
  // FF and FE occur nowhere in valid UTF-8, so normalising must pass them through instead of
  // dropping or replacing them.
  EXPECT_EQ(str("a\xff\xfe").AsString(), "a\xff\xfe") << "invalid bytes are kept";
  // The length 3 is needed: without it std::string would stop at the NUL and both sides would hold
  // just the letter a.
  EXPECT_EQ(str(std::string("a\0b", 3)).AsString(), std::string("a\0b", 3)) << "NUL bytes are kept";
  EXPECT_TRUE(str("e\u0301").RawEquals(str("\u00E9")));

  // Map keys and object attribute names too; of two keys with one form the
  // later in byte order wins.
  Value m = map({{"e\u0301", num(1)}, {"\u00E9", num(2)}});
  ASSERT_EQ(m.AsValueMap().size(), 1u);
  EXPECT_EQ(m.AsValueMap().begin()->first, "\u00E9");
  // The key value is composed when it is made, so it finds the entry. The entry holds 2, as the
  // key with the bytes 65 CC 81 comes first and is overwritten by the one with C3 A9.
  EXPECT_TRUE(m.Index(str("e\u0301")).RawEquals(num(2)));
  Value o = ObjectVal({{"caf" "e\u0301", num(1)}});
  EXPECT_TRUE(o.type().HasAttribute("caf\u00E9"));
  // GetAttr takes plain text and not a string value, so here the lookup itself has to compose the
  // name to find the stored one.
  EXPECT_TRUE(o.GetAttr("caf" "e\u0301").RawEquals(num(1)));
}

// ListVal, MapVal and SetVal report bad elements through their result, so these refusals can be
// checked without a death test.
TEST(Value, CollectionConstructors) {
  // A list needs one element type.
  auto mixed = ListVal({num(1), str("a")});
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(mixed.error().Text(), "inconsistent list element types (dynval.Number then dynval.String)");
  EXPECT_FALSE(MapVal({{"a", BoolVal(true)}, {"b", num(1)}}).ok());
  EXPECT_FALSE(SetVal({str("a"), ListValEmpty(StringType())}).ok());
  EXPECT_FALSE(ListVal({}).ok()) << "no element tells the type";
  EXPECT_FALSE(ListVal({num(1), Value()}).ok()) << "the empty value is no element";
  auto nested = ListVal({list({num(1)}), list({str("a")})});
  EXPECT_FALSE(nested.ok()) << "list of number and list of string differ";

  // Elements of the dynamic pseudo-type take the list's element type.
  Value l = list({DynamicVal(), num(1), NullVal(DynamicPseudoType()).Mark("m")});
  // The leading dynamic element leaves the type open, the number settles it, and the dynamic null
  // after it changes nothing.
  EXPECT_EQ(l.type(), ListType(NumberType()));
  const auto& e = l.AsValues();
  EXPECT_TRUE(e[0].RawEquals(UnknownVal(NumberType())));
  EXPECT_TRUE(e[2].RawEquals(NullVal(NumberType()).Mark("m"))) << "a retyped element keeps its marks";
  // With nothing but dynamic elements no other type is found, and the list keeps the dynamic
  // element type.
  EXPECT_EQ(list({DynamicVal()}).type(), ListType(DynamicPseudoType()));

  EXPECT_EQ(ListValEmpty(StringType()).LengthInt(), 0);
  EXPECT_EQ(MapValEmpty(NumberType()).type(), MapType(NumberType()));
  EXPECT_EQ(SetValEmpty(BoolType()).type(), SetType(BoolType()));

  // Tuples and objects take any mixture.
  Value t = TupleVal({num(1), str("a"), NullVal(BoolType())});
  EXPECT_EQ(t.type(), TupleType({NumberType(), StringType(), BoolType()}));
  Value o = ObjectVal({{"b", num(1)}, {"a", str("x")}});
  EXPECT_EQ(o.type(), ObjectType({{"a", StringType()}, {"b", NumberType()}}));
  EXPECT_TRUE(EmptyTupleVal().RawEquals(TupleVal({})));
  EXPECT_TRUE(EmptyObjectVal().RawEquals(ObjectVal({})));
}

TEST(Value, SetOrderIsFixed) {
  // Known elements once each: false before true, numbers ascending, strings
  // by bytes, others by debug text, nulls after them; then every element
  // that is not wholly known, in the order given.
  auto elems = [](const Value& s) {
    std::vector<std::string> out;
    for (auto [k, v] : s.Elements()) {
      EXPECT_TRUE(k.RawEquals(v)) << "a set element is its own key";
      out.push_back(v.DebugString());
    }
    return out;
  };
  EXPECT_EQ(elems(set({BoolVal(true), BoolVal(false), BoolVal(true)})),
            (std::vector<std::string>{"dynval.False", "dynval.True"}));
  // By value and not by text: 10 comes after 2, and 2.0 merges with 2, so five inputs leave four
  // elements.
  EXPECT_EQ(elems(set({num(10), numText("-1.5"), num(2), numText("2.0"), PositiveInfinity()})),
            (std::vector<std::string>{"dynval.NumberVal(-1.5)", "dynval.NumberVal(2)", "dynval.NumberVal(10)",
                                      "dynval.PositiveInfinity"}));
  // Nine inputs leave seven. The second b and the second null are merged; B (42) sorts before a
  // (61), and é (C3 A9) comes last of the texts; the two unknowns stay apart in their given order.
  EXPECT_EQ(elems(set({str("b"), UnknownVal(StringType()), str("B"), NullVal(StringType()), str("\u00E9"),
                       str("a"), UnknownVal(StringType()).RefineNotNull(), NullVal(StringType()), str("b")})),
            (std::vector<std::string>{"dynval.StringVal(\"B\")", "dynval.StringVal(\"a\")", "dynval.StringVal(\"b\")",
                                      "dynval.StringVal(\"é\")", "dynval.NullVal(dynval.String)",
                                      "dynval.UnknownVal(dynval.String)",
                                      "dynval.UnknownVal(dynval.String).Refine().NotNull().NewValue()"}));
  // Lists go by debug text: after the shared part up to NumberVal(1) comes a closing parenthesis
  // (29) in one and a comma (2C) in the other, so the shorter list is first.
  EXPECT_EQ(elems(set({list({num(2)}), list({num(1), num(1)}), list({num(1)}), list({num(2)})})),
            (std::vector<std::string>{"dynval.ListVal(dynval.NumberVal(1))",
                                      "dynval.ListVal(dynval.NumberVal(1), dynval.NumberVal(1))",
                                      "dynval.ListVal(dynval.NumberVal(2))"}));
  // A list with an unknown element is not wholly known: kept, never merged.
  EXPECT_EQ(set({list({DynamicVal()}), list({DynamicVal()})}).AsValues().size(), 2u);
  // The order does not depend on the order given.
  EXPECT_TRUE(set({str("x"), str("y"), str("z")}).RawEquals(set({str("z"), str("x"), str("y")})));
}

TEST(Value, SetsTakeTheMarksOfTheirElements) {
  EXPECT_FALSE(set({str("a"), str("b")}).IsMarked());
  // The two a merge into one element, yet the marks of both reach the set; a dropped duplicate
  // must not take its mark with it.
  Value marked = set({str("a").Mark("x"), str("b"), str("a").Mark("y")});
  EXPECT_EQ(marked.Marks(), (MarkSet{"x", "y"}));
  EXPECT_EQ(marked.Unmark().first.AsValues().size(), 2u);
  // The vector belongs to the record that marked still holds, so it outlives the temporary pair
  // the loop starts from.
  for (const Value& e : marked.Unmark().first.AsValues()) EXPECT_FALSE(e.ContainsMarked());
  // Also marks deep inside an element.
  Value deep = set({list({str("a").Mark("z")})});
  EXPECT_EQ(deep.Marks(), MarkSet{"z"});
  // One shallow Unmark is enough, since the mark moved up to the set and left nothing behind
  // inside.
  EXPECT_FALSE(deep.Unmark().first.ContainsMarked());
}

TEST(Value, KnownnessAndNulls) {
  struct Case {
    std::string name;
    Value v;
    // Expected answers of IsKnown, IsNull and IsWhollyKnown. A null is wholly known, as its
    // absence is settled; a collection with an unknown at some depth is known itself but not
    // wholly.
    bool known, null, wholly;
  } cases[] = {
      {"string", str("a"), true, false, true},
      {"null", NullVal(StringType()), true, true, true},
      {"unknown", UnknownVal(NumberType()), false, false, false},
      {"wholly unknown", DynamicVal(), false, false, false},
      {"list with an unknown", list({num(1), UnknownVal(NumberType())}), true, false, false},
      {"object with a deep unknown", ObjectVal({{"a", TupleVal({list({DynamicVal()})})}}), true, false, false},
      {"list with a null", list({NullVal(NumberType())}), true, false, true},
      {"marked", str("a").Mark("m"), true, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.IsKnown(), c.known) << c.name;
    EXPECT_EQ(c.v.IsNull(), c.null) << c.name;
    EXPECT_EQ(c.v.IsWhollyKnown(), c.wholly) << c.name;
  }
  Value nil;
  EXPECT_TRUE(nil.IsNil());
  // IsKnown and IsNull are both false here, just as they are for an unknown value, so IsNil is
  // what tells the two apart.
  EXPECT_FALSE(nil.IsKnown());
  EXPECT_FALSE(nil.IsNull()) << "the empty value is no null";
  EXPECT_FALSE(NullVal(DynamicPseudoType()).IsNil());
  EXPECT_EQ(DynamicVal().type(), DynamicPseudoType());
}

TEST(Value, Marks) {
  // Marks form a set kept in order: adding b, a, b gives a and b, each once.
  Value v = str("a").Mark("b").Mark("a").Mark("b");
  EXPECT_TRUE(v.IsMarked());
  EXPECT_EQ(v.Marks().Marks(), (std::vector<Mark>{"a", "b"}));
  auto [plain, marks] = v.Unmark();
  EXPECT_FALSE(plain.IsMarked());
  EXPECT_EQ(marks, (MarkSet{"a", "b"}));
  EXPECT_TRUE(plain.WithMarks(marks).RawEquals(v));
  EXPECT_FALSE(plain.RawEquals(v)) << "marks are part of the value";

  // Unmark is shallow; UnmarkDeep takes every mark inside.
  Value l = list({str("x").Mark("inner"), str("y")}).Mark("outer");
  EXPECT_TRUE(l.ContainsMarked());
  auto [shallow, outer] = l.Unmark();
  EXPECT_EQ(outer, MarkSet{"outer"});
  EXPECT_FALSE(shallow.IsMarked());
  EXPECT_TRUE(shallow.ContainsMarked());
  auto [deep, all] = l.UnmarkDeep();
  EXPECT_EQ(all, (MarkSet{"inner", "outer"}));
  EXPECT_FALSE(deep.ContainsMarked());
  // RawEquals compares marks at all depths, so a mark left anywhere would make this fail.
  EXPECT_TRUE(deep.RawEquals(list({str("x"), str("y")})));
}

TEST(Value, MarksPassThroughOperations) {
  Value l = list({str("a").Mark("e"), str("b")}).Mark("l");
  Value k = num(0).Mark("k");
  EXPECT_EQ(l.Length().Marks(), MarkSet{"l"});
  EXPECT_EQ(l.HasIndex(k).Marks(), (MarkSet{"k", "l"}));
  EXPECT_EQ(l.Index(k).Marks(), (MarkSet{"e", "k", "l"})) << "the element keeps its own marks";
  // Element b has no mark of its own, and the mark of its neighbour does not leak into the result.
  EXPECT_EQ(l.Index(num(1)).Marks(), MarkSet{"l"});
  Value o = ObjectVal({{"a", num(1).Mark("a")}}).Mark("o");
  EXPECT_EQ(o.GetAttr("a").Marks(), (MarkSet{"a", "o"}));
  // Marks are not part of a type: the unknown built from the type of o has neither mark of o nor
  // of its attribute, just the u put on it.
  EXPECT_EQ(UnknownVal(o.type()).Mark("u").GetAttr("a").Marks(), MarkSet{"u"});
  EXPECT_EQ(DynamicVal().Mark("d").GetAttr("x").Marks(), MarkSet{"d"});
  Value m = map({{"a", num(1)}}).Mark("m");
  EXPECT_EQ(m.Index(str("a").Mark("s")).Marks(), (MarkSet{"m", "s"}));
  // A string and a list differ by type alone, so the answer is false whatever they hold, but the
  // mark y inside the list still has to show.
  EXPECT_EQ(str("a").Mark("x").Equals(list({str("a").Mark("y")})).Marks(), (MarkSet{"x", "y"}))
      << "marks anywhere inside either operand mark the answer";
  EXPECT_EQ(UnknownVal(StringType()).Mark("r").RefineNotNull().Marks(), MarkSet{"r"});
}

// Lengths are exact where they are certain and bounded unknowns where not. For the set of 1, 2 and
// an unknown, the unknown may equal 1 or 2 or neither, hence 2 to 3; two unknowns may be one
// element or two, hence 1 to 2. A list with one unknown element has length 1, as a list merges
// nothing.
TEST(Value, Length) {
  Value unknownList = UnknownVal(ListType(StringType())).Refine().CollectionLengthLowerBound(2).CollectionLengthUpperBound(5).NewValue();
  struct Case {
    std::string name;
    Value v;
    std::string want;  // debug text of the length
  } cases[] = {
      {"list", list({num(1), num(2)}), "dynval.NumberVal(2)"},
      {"marked list gives a marked length", list({num(1)}).Mark("s"), "dynval.NumberVal(1).Mark(\"s\")"},
      {"marked elements do not mark the length", list({num(1).Mark("e")}), "dynval.NumberVal(1)"},
      {"empty map", MapValEmpty(StringType()), "dynval.NumberVal(0)"},
      {"map", map({{"a", num(1)}, {"b", num(2)}}), "dynval.NumberVal(2)"},
      {"set", set({num(1), num(1), num(2)}), "dynval.NumberVal(2)"},
      {"list with unknown elements", list({UnknownVal(NumberType())}), "dynval.NumberVal(1)"},
      {"tuple", TupleVal({num(1), str("a")}), "dynval.NumberVal(2)"},
      {"unknown tuple: its type tells", UnknownVal(TupleType({NumberType()})).Mark("t"), "dynval.NumberVal(1).Mark(\"t\")"},
      {"unknown list", UnknownVal(ListType(StringType())),
       "dynval.UnknownVal(dynval.Number).Refine().NotNull().NumberRangeLowerBound(0, true).NewValue()"},
      {"unknown list with length bounds", unknownList,
       "dynval.UnknownVal(dynval.Number).Refine().NotNull().NumberRangeLowerBound(2, true).NumberRangeUpperBound(5, "
       "true).NewValue()"},
      {"marked unknown list", UnknownVal(MapType(StringType())).Mark("m"),
       "dynval.UnknownVal(dynval.Number).Refine().NotNull().NumberRangeLowerBound(0, true).NewValue().Mark(\"m\")"},
      {"set with unknown elements may shrink", set({num(1), num(2), UnknownVal(NumberType())}),
       "dynval.UnknownVal(dynval.Number).Refine().NotNull().NumberRangeLowerBound(2, true).NumberRangeUpperBound(3, "
       "true).NewValue()"},
      {"set of only unknowns", set({UnknownVal(NumberType()), UnknownVal(NumberType())}),
       "dynval.UnknownVal(dynval.Number).Refine().NotNull().NumberRangeLowerBound(1, true).NumberRangeUpperBound(2, "
       "true).NewValue()"},
      {"wholly unknown", DynamicVal().Mark("d"), "dynval.UnknownVal(dynval.Number).Mark(\"d\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.Length().DebugString(), c.want) << c.name;
  EXPECT_EQ(list({num(1), num(2), num(3)}).LengthInt(), 3);
}

// A key that cannot fit gives false and does not stop the program: negative, fractional, infinite,
// null, of the wrong type, or too large such as 1e300. An open answer is an unknown bool, unless
// something already decides it: index -1 is false even for an unknown list, and index 1 is true
// for an unknown tuple of two.
TEST(Value, HasIndex) {
  Value l = list({str("a"), str("b")});
  Value t = TupleVal({str("a"), num(1)});
  Value m = map({{"a", num(1)}});
  Value uNum = UnknownVal(NumberType());
  // The open answer is refined as not null, because it will turn out either true or false.
  const std::string T = "dynval.True", F = "dynval.False",
                    U = "dynval.UnknownVal(dynval.Bool).Refine().NotNull().NewValue()";
  struct Case {
    std::string name;
    Value c, k;
    std::string want;
  } cases[] = {
      {"list 0", l, num(0), T},
      {"list 1.0", l, numText("1.0"), T},
      {"list 2", l, num(2), F},
      {"list -1", l, num(-1), F},
      {"list 0.5", l, numText("0.5"), F},
      {"list 1e300", l, numText("1e300"), F},
      {"list +Inf", l, PositiveInfinity(), F},
      {"list string key", l, str("0"), F},
      {"list null key", l, NullVal(NumberType()), F},
      {"list unknown key", l, uNum, U},
      {"list dynamic key", l, DynamicVal(), U},
      {"unknown list", UnknownVal(l.type()), num(0), U},
      {"unknown list, negative key", UnknownVal(l.type()), num(-1), F},
      {"marked list", l.Mark("s"), num(5), F + ".Mark(\"s\")"},
      {"tuple 1", t, num(1), T},
      {"tuple 2", t, num(2), F},
      {"unknown tuple: its type tells", UnknownVal(t.type()), num(1), T},
      {"tuple unknown key", t, uNum, U},
      {"map present", m, str("a"), T},
      {"map absent", m, str("b"), F},
      {"map number key", m, num(0), F},
      {"unknown map", UnknownVal(m.type()), str("a"), U},
      {"map unknown key", m, UnknownVal(StringType()), U},
      {"dynamic collection", DynamicVal(), num(0), U},
      {"marks of both", m.Mark("c"), str("a").Mark("k"), T + ".Mark(\"c\").Mark(\"k\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.c.HasIndex(c.k).DebugString(), c.want) << c.name;
}

// Shows how much Index can tell when part of the input is unknown. An unknown list accepts key 7,
// since nothing shows it to be out of range, and gives an unknown string. An unknown key into a
// tuple gives the wholly unknown value, as the elements differ in type; a key of the dynamic
// pseudo-type gives that too, even for a list of strings.
TEST(Value, Index) {
  Value l = list({str("a"), str("b")});
  Value t = TupleVal({str("a"), num(1)});
  Value m = map({{"a", num(1)}});
  struct Case {
    std::string name;
    Value c, k;
    std::string want;
  } cases[] = {
      {"list", l, num(1), "dynval.StringVal(\"b\")"},
      {"list by 1.0", l, numText("1.0"), "dynval.StringVal(\"b\")"},
      {"list unknown key", l, UnknownVal(NumberType()), "dynval.UnknownVal(dynval.String)"},
      {"unknown list", UnknownVal(l.type()).Mark("u"), num(7), "dynval.UnknownVal(dynval.String).Mark(\"u\")"},
      {"marked list", l.Mark("s"), num(0), "dynval.StringVal(\"a\").Mark(\"s\")"},
      {"tuple", t, num(1), "dynval.NumberVal(1)"},
      {"unknown tuple", UnknownVal(t.type()), num(1), "dynval.UnknownVal(dynval.Number)"},
      {"tuple unknown key", t.Mark("t"), UnknownVal(NumberType()), "dynval.DynamicVal.Mark(\"t\")"},
      {"map", m, str("a"), "dynval.NumberVal(1)"},
      {"unknown map", UnknownVal(m.type()), str("zz"), "dynval.UnknownVal(dynval.Number)"},
      {"map unknown key", m, UnknownVal(StringType()), "dynval.UnknownVal(dynval.Number)"},
      {"dynamic collection", DynamicVal().Mark("d"), num(3), "dynval.DynamicVal.Mark(\"d\")"},
      {"dynamic key", l, DynamicVal(), "dynval.DynamicVal"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.c.Index(c.k).DebugString(), c.want) << c.name;
}

TEST(Value, GetAttr) {
  Value o = ObjectVal({{"a", num(1)}, {"b", str("x")}});
  EXPECT_TRUE(o.GetAttr("b").RawEquals(str("x")));
  // The type of an unknown object still lists its attributes, so the result is an unknown number
  // and not the wholly unknown value.
  EXPECT_TRUE(UnknownVal(o.type()).GetAttr("a").RawEquals(UnknownVal(NumberType())));
  EXPECT_TRUE(NullVal(o.type()).IsNull());
  EXPECT_TRUE(DynamicVal().GetAttr("anything").RawEquals(DynamicVal()));
}

TEST(Value, ElementsInTheirFixedOrder) {
  auto pairs = [](const Value& v) {
    std::vector<std::string> out;
    for (auto [k, e] : v.Elements()) out.push_back(k.DebugString() + "=" + e.DebugString());
    return out;
  };
  EXPECT_EQ(pairs(list({str("x"), str("y")})),
            (std::vector<std::string>{"dynval.NumberVal(0)=dynval.StringVal(\"x\")",
                                      "dynval.NumberVal(1)=dynval.StringVal(\"y\")"}));
  EXPECT_EQ(pairs(TupleVal({BoolVal(true), num(1)})),
            (std::vector<std::string>{"dynval.NumberVal(0)=dynval.True", "dynval.NumberVal(1)=dynval.NumberVal(1)"}));
  // Maps and objects by key in byte order: upper case before lower case,
  // "b" before "é".
  EXPECT_EQ(pairs(map({{"b", num(1)}, {"\u00E9", num(2)}, {"B", num(3)}, {"a", num(4)}})),
            (std::vector<std::string>{"dynval.StringVal(\"B\")=dynval.NumberVal(3)", "dynval.StringVal(\"a\")=dynval.NumberVal(4)",
                                      "dynval.StringVal(\"b\")=dynval.NumberVal(1)",
                                      "dynval.StringVal(\"é\")=dynval.NumberVal(2)"}));
  // Names that look like numbers are still ordered as text: 10 comes before 9, because the
  // character 1 (31) is less than 9 (39).
  EXPECT_EQ(pairs(ObjectVal({{"z", num(1)}, {"10", num(2)}, {"9", num(3)}})),
            (std::vector<std::string>{"dynval.StringVal(\"10\")=dynval.NumberVal(2)",
                                      "dynval.StringVal(\"9\")=dynval.NumberVal(3)",
                                      "dynval.StringVal(\"z\")=dynval.NumberVal(1)"}));
  EXPECT_EQ(list({num(1), num(2), num(3)}).Elements().size(), 3u);
  EXPECT_TRUE(pairs(ListValEmpty(NumberType())).empty());
  EXPECT_TRUE(list({num(1)}).CanIterateElements());
  EXPECT_TRUE(EmptyObjectVal().CanIterateElements());
  EXPECT_FALSE(str("abc").CanIterateElements());
  EXPECT_FALSE(DynamicVal().CanIterateElements());
}

// The answer can be true, false or open. Lists (unknown, 1) and (1, 2) are unequal whatever the
// unknown becomes, as 1 and 2 differ; (1, unknown) and (1, 2) stay open. An unknown string against
// a null number is open as well, since the unknown may turn out null and nulls of different types
// are equal. Against the number 1 it is false by type alone.
TEST(Value, Equals) {
  const std::string T = "dynval.True", F = "dynval.False",
                    U = "dynval.UnknownVal(dynval.Bool).Refine().NotNull().NewValue()";
  Value uStr = UnknownVal(StringType());
  struct Case {
    std::string name;
    Value a, b;
    std::string want;
  } cases[] = {
      {"equal strings", str("a"), str("a"), T},
      {"strings in two forms", str("e\u0301"), str("\u00E9"), T},
      {"different strings", str("a"), str("b"), F},
      {"1 == 1.0", num(1), numText("1.0"), T},
      {"0.1e1 == 1", numText("0.1e1"), num(1), T},
      {"-0 == 0", numText("-0"), num(0), T},
      {"infinities", PositiveInfinity(), PositiveInfinity(), T},
      {"number and string", num(1), str("1"), F},
      {"bools", BoolVal(true), BoolVal(false), F},
      {"nulls of two types", NullVal(StringType()), NullVal(NumberType()), T},
      {"null and value", NullVal(StringType()), str(""), F},
      {"both unknown", uStr, uStr, U},
      {"unknown and value", uStr, str("a"), U},
      {"unknown and value of another type", uStr, num(1), F},
      {"unknown and null", uStr, NullVal(NumberType()), U},
      {"wholly unknown and value", DynamicVal(), num(1), U},
      {"lists", list({num(1), num(2)}), list({num(1), num(2)}), T},
      {"lists of other lengths", list({num(1)}), list({num(1), num(2)}), F},
      {"list with an unknown element", list({num(1), UnknownVal(NumberType())}), list({num(1), num(2)}), U},
      {"any unequal element decides", list({UnknownVal(NumberType()), num(1)}), list({num(1), num(2)}), F},
      {"list and tuple", list({num(1)}), TupleVal({num(1)}), F},
      {"tuples", TupleVal({num(1), str("a")}), TupleVal({num(1), str("a")}), T},
      {"tuple with a dynamic element may conform", TupleVal({DynamicVal()}), TupleVal({num(1)}), U},
      {"tuples that cannot conform", TupleVal({DynamicVal()}), TupleVal({num(1), num(2)}), F},
      {"maps", map({{"a", num(1)}}), map({{"a", num(1)}}), T},
      {"maps with other keys", map({{"a", num(1)}}), map({{"b", num(1)}}), F},
      {"objects", ObjectVal({{"a", num(1)}}), ObjectVal({{"a", num(1)}}), T},
      {"objects with other values", ObjectVal({{"a", num(1)}}), ObjectVal({{"a", num(2)}}), F},
      {"sets", set({num(2), num(1)}), set({num(1), num(2), num(1)}), T},
      {"sets with unknowns", set({UnknownVal(NumberType())}), set({num(1)}), U},
      {"marked operands", str("a").Mark("x"), str("a"), T + ".Mark(\"x\")"},
      {"empty collections of two element types", ListValEmpty(StringType()), ListValEmpty(NumberType()), F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Equals(c.b).DebugString(), c.want) << c.name;
    // Both orders are tried, since an unknown, a mark or a dynamic part must lead to the same
    // answer on either side.
    EXPECT_EQ(c.b.Equals(c.a).DebugString(), c.want) << c.name << " (swapped)";
  }
}

// Sameness of values, with a plain bool as the answer. It parts from Equals on unknowns and nulls:
// two unrefined unknown strings are the same here but open there, and a null string and a null
// number differ here but are equal there.
TEST(Value, RawEquals) {
  Value uStr = UnknownVal(StringType());
  struct Case {
    std::string name;
    Value a, b;
    bool want;
  } cases[] = {
      {"same string", str("a"), str("a"), true},
      {"1 and 1.0 are one value", num(1), numText("1.0"), true},
      {"nulls of two types", NullVal(StringType()), NullVal(NumberType()), false},
      {"nulls of one type", NullVal(StringType()), NullVal(StringType()), true},
      {"unknowns of one type", uStr, UnknownVal(StringType()), true},
      {"unknown and known", uStr, str("a"), false},
      {"refinements differ", uStr, uStr.RefineNotNull(), false},
      {"same refinements", uStr.RefineNotNull(), UnknownVal(StringType()).RefineNotNull(), true},
      {"marks differ", str("a").Mark("x"), str("a"), false},
      {"same marks", str("a").Mark("x"), str("a").Mark("x"), true},
      {"marks deep inside", list({str("a").Mark("x")}), list({str("a")}), false},
      {"unknown elements are the same placeholder", list({uStr}), list({uStr}), true},
      {"list and set", list({num(1)}), set({num(1)}), false},
      {"empty value", Value(), Value(), true},
      {"empty value and null", Value(), NullVal(DynamicPseudoType()), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.RawEquals(c.b), c.want) << c.name;
    EXPECT_EQ(c.b.RawEquals(c.a), c.want) << c.name << " (swapped)";
  }
}

// The notation that other tests here compare against. Marks print sorted whatever the order they
// were added in (b, then a, gives a, then b), quotes and line breaks are escaped, empty objects
// and tuples have names of their own, and 1e20000, far beyond the range of a double, still prints
// exactly.
TEST(Value, DebugText) {
  struct Case {
    Value v;
    std::string want;
  } cases[] = {
      {Value(), "dynval.NilVal"},
      {str("a\"b\n"), "dynval.StringVal(\"a\\\"b\\n\")"},
      {numText("-2.5"), "dynval.NumberVal(-2.5)"},
      {numText("1e20000"), "dynval.NumberVal(1e+20000)"},
      {NegativeInfinity(), "dynval.NegativeInfinity"},
      {BoolVal(false), "dynval.False"},
      {NullVal(ListType(StringType())), "dynval.NullVal(dynval.List(dynval.String))"},
      {UnknownVal(MapType(NumberType())), "dynval.UnknownVal(dynval.Map(dynval.Number))"},
      {DynamicVal(), "dynval.DynamicVal"},
      {list({num(1), num(2)}), "dynval.ListVal(dynval.NumberVal(1), dynval.NumberVal(2))"},
      {ListValEmpty(StringType()), "dynval.ListValEmpty(dynval.String)"},
      {set({BoolVal(true)}), "dynval.SetVal(dynval.True)"},
      {map({{"k", str("v")}}), "dynval.MapVal({\"k\": dynval.StringVal(\"v\")})"},
      {ObjectVal({{"a", NullVal(DynamicPseudoType())}}), "dynval.ObjectVal({\"a\": dynval.NullVal(dynval.DynamicPseudoType)})"},
      {EmptyObjectVal(), "dynval.EmptyObjectVal"},
      {EmptyTupleVal(), "dynval.EmptyTupleVal"},
      {TupleVal({str("x")}).Mark("b").Mark("a"), "dynval.TupleVal(dynval.StringVal(\"x\")).Mark(\"a\").Mark(\"b\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.DebugString(), c.want);
}

TEST(Value, Capsules) {
  struct Payload {
    int n;
  };
  // The address is the key, not the number, so the variable is static and keeps one address for
  // the whole run.
  static const int extKey = 0;
  CapsuleOps ops;
  // Compares contents: the payloads of a and b below are allocated separately, so comparing
  // pointers would call them different.
  ops.Equals = [](const void* a, const void* b) {
    return static_cast<const Payload*>(a)->n == static_cast<const Payload*>(b)->n;
  };
  ops.DebugString = [](const void* p) { return "payload(" + std::to_string(static_cast<const Payload*>(p)->n) + ")"; };
  ops.Extensions[&extKey] = std::string("extension");
  Type ty = CapsuleType("thing", typeid(Payload), ops);
  Value a = CapsuleVal(ty, std::make_shared<const Payload>(Payload{1}));
  Value b = CapsuleVal(ty, std::make_shared<const Payload>(Payload{1}));
  Value c = CapsuleVal(ty, std::make_shared<const Payload>(Payload{2}));
  ASSERT_NE(a.EncapsulatedValue<Payload>(), nullptr);
  EXPECT_EQ(a.EncapsulatedValue<Payload>()->n, 1);
  // Asking for another type gives null and does not stop the program, so callers can probe for a
  // type.
  EXPECT_EQ(a.EncapsulatedValue<int>(), nullptr);
  EXPECT_TRUE(a.RawEquals(b)) << "the type's equality decides";
  EXPECT_FALSE(a.RawEquals(c));
  EXPECT_EQ(a.Equals(b).DebugString(), "dynval.True");
  EXPECT_EQ(a.DebugString(), "payload(1)");
  EXPECT_EQ(a.type().FriendlyName(), "thing");
  const std::any* ext = a.type().CapsuleExtensionData(&extKey);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(std::any_cast<std::string>(*ext), "extension");
  EXPECT_EQ(StringType().CapsuleExtensionData(&extKey), nullptr);
  // Ordered by debug text this is payload(1) twice and then payload(2); the equal pair merges,
  // leaving two.
  EXPECT_EQ(set({c, a, b}).AsValues().size(), 2u) << "equal payloads are one set element";
}

// Each statement runs in a child process that must die with the given text in its error output;
// returning normally fails the test. The cast to void discards the unused result.
TEST(ValueDeathTest, NativeAccessNeedsAPlainKnownValue) {
  EXPECT_DEATH((void)str("a").Mark("m").AsString(), "AsString of a marked value");
  EXPECT_DEATH((void)UnknownVal(StringType()).AsString(), "AsString of an unknown value");
  EXPECT_DEATH((void)NullVal(NumberType()).AsNumber(), "AsNumber of a null value");
  EXPECT_DEATH((void)num(1).True(), "True of a value of type number");
  // The list has one element, at index 0. HasIndex would answer false for key 1, but Index
  // requires a key that exists.
  EXPECT_DEATH((void)list({num(1)}).Index(num(1)), "Index of a list beyond its elements");
  EXPECT_DEATH((void)NullVal(ListType(NumberType())).Length(), "Length of a null value");
  EXPECT_DEATH((void)str("a").Index(num(0)), "Index of a value of type string");
}

}  // namespace
