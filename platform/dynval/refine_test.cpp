/*
 * Tests the refinement builder and the ranges read back from its results. Most cases refine an
 * unknown value, finish with NewValue() and compare what Range() reports, written as short text by
 * two helpers. Separate tests cover the prefix rule on its own, known, null, wholly unknown and
 * marked values, and facts that contradict each other, which end the process and so need death
 * tests.
 */
#include "platform/dynval/refine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dynval;

// Parsing from text keeps bounds such as 2.5 exact. value() expects a result, so s has to be a
// valid number.
Number n(const std::string& s) { return Number::Parse(s).value(); }

// The number bounds of a range as "[1,5)" and the like; "?" for an open side.
std::string bounds(const ValueRange& r) {
  // Square brackets stand for inclusive bounds and round ones for exclusive, so a row checks
  // number and inclusiveness together. A side with no bound is also written with a round bracket,
  // as in "(?,5]".
  std::string out;
  if (r.NumberLowerBound()) {
    out += (r.NumberLowerBound()->Inclusive ? "[" : "(") + r.NumberLowerBound()->Bound.DebugString();
  } else {
    out += "(?";
  }
  out += ",";
  if (r.NumberUpperBound()) {
    out += r.NumberUpperBound()->Bound.DebugString() + (r.NumberUpperBound()->Inclusive ? "]" : ")");
  } else {
    out += "?)";
  }
  return out;
}

// Writes lengths as "2..4". The lower side has a number even when nothing is known, namely 0, so
// an unrestricted length is "0..?".
std::string lengths(const ValueRange& r) {
  return std::to_string(r.LengthLowerBound()) + ".." + (r.LengthUpperBound() ? std::to_string(*r.LengthUpperBound()) : "?");
}

// The prefix rule: only what no following text can change is kept.
TEST(SafeKnownPrefix, Table) {
  // A flag is a pair of regional indicators that form one cluster. With a third indicator after
  // the pair, the last cluster is that single one, and the whole flag before it is kept.
  const std::string flagDE = "\U0001F1E9\U0001F1EA", riF = "\U0001F1EB";
  // Some inputs are split into adjacent literals because a hex escape takes in every hex digit
  // after it: "\xffb" would be read as one escape. The rows with NUL bytes give a length, since a
  // plain literal would end at the first NUL.
  struct Case {
    std::string name, in, want;
  } cases[] = {
      {"empty", "", ""},
      {"one letter may still take a mark", "a", ""},
      {"the last cluster is left out", "ab", "a"},
      {"e + combining acute is one cluster", "e\u0301", ""},
      {"normalised first", "ab" "e\u0301" "c", "ab\u00E9"},
      {"a cut sequence is dropped before the last cluster", "abc\xc3", "ab"},
      {"a cut four-byte sequence", "ab\xF0\x9F\x98", "a"},
      {"Hangul L V may still take a T", "x\u1100\u1161", "x"},
      {"CR may still take an LF", "a\r", "a"},
      {"CR LF is complete but still the last cluster", "a\r\nb", "a\r\n"},
      {"a lone regional indicator waits for its pair", flagDE + riF, flagDE},
      {"a ZWJ waits for what it joins", "x\U0001F468\u200D", "x"},
      {"invalid bytes are kept", "a\xff" "b", "a\xff"},
      {"NUL bytes are kept", std::string("a\0b", 3), std::string("a\0", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeKnownPrefix(c.in), c.want) << c.name;
}

// Each prefix loses its last letter before it is stored, which explains the expected texts: "abc"
// is kept as "ab" and "abcdef" as "abcde".
TEST(Refinements, StringPrefix) {
  Value u = UnknownVal(StringType());
  Value r = u.Refine().StringPrefix("abc").NewValue();
  EXPECT_EQ(r.Range().StringPrefix(), "ab");
  EXPECT_FALSE(r.Range().DefinitelyNotNull()) << "a prefix alone does not say not null";
  EXPECT_EQ(r.Refine().StringPrefix("abcdef").NewValue().Range().StringPrefix(), "abcde") << "a longer prefix replaces";
  // "a" is reduced to nothing, so the call returns early and the known "ab" stays.
  EXPECT_EQ(r.Refine().StringPrefix("a").NewValue().Range().StringPrefix(), "ab") << "a shorter one is known already";
  // No fact is left, so the new value has no refinements at all and equals the original.
  EXPECT_TRUE(u.Refine().StringPrefix("a").NewValue().RawEquals(u)) << "nothing safe is left of a one-letter prefix";
  EXPECT_EQ(r.DebugString(), "dynval.UnknownVal(dynval.String).Refine().StringPrefix(\"ab\").NewValue()");
}

// Covers how a second bound on the same side combines with the first: the tighter one wins in
// whichever order they come, and at equal numbers exclusive beats inclusive. Known and null values
// go through the same table, because Range() accepts them too: 7 becomes [7,7], null has no
// bounds.
TEST(Refinements, NumberBounds) {
  Value u = UnknownVal(NumberType());
  struct Case {
    std::string name;
    Value v;
    std::string want;
  } cases[] = {
      {"none", u, "(?,?)"},
      {"lower", u.Refine().NumberRangeLowerBound(n("1"), true).NewValue(), "[1,?)"},
      {"upper exclusive", u.Refine().NumberRangeUpperBound(n("2.5"), false).NewValue(), "(?,2.5)"},
      {"both", u.Refine().NumberRangeLowerBound(n("-1"), false).NumberRangeUpperBound(n("5"), true).NewValue(), "(-1,5]"},
      {"a looser lower bound is ignored",
       u.Refine().NumberRangeLowerBound(n("1"), true).NumberRangeLowerBound(n("0"), true).NewValue(), "[1,?)"},
      {"a tighter lower bound replaces",
       u.Refine().NumberRangeLowerBound(n("1"), true).NumberRangeLowerBound(n("2"), true).NewValue(), "[2,?)"},
      {"exclusive is tighter at the same bound",
       u.Refine().NumberRangeLowerBound(n("1"), true).NumberRangeLowerBound(n("1"), false).NewValue(), "(1,?)"},
      {"inclusive is not tighter at the same bound",
       u.Refine().NumberRangeUpperBound(n("1"), false).NumberRangeUpperBound(n("1"), true).NewValue(), "(?,1)"},
      {"a single value", u.Refine().NumberRangeLowerBound(n("3"), true).NumberRangeUpperBound(n("3"), true).NewValue(),
       "[3,3]"},
      {"known number: the value itself", NumberIntVal(7), "[7,7]"},
      {"null: nothing", NullVal(NumberType()), "(?,?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(bounds(c.v.Range()), c.want) << c.name;
  // Index 3 is the row named "both"; a row inserted before it would shift the index. The text
  // shows that the debug form repeats the builder calls with their inclusive flags.
  EXPECT_EQ(cases[3].v.DebugString(),
            "dynval.UnknownVal(dynval.Number).Refine().NumberRangeLowerBound(-1, false).NumberRangeUpperBound(5, "
            "true).NewValue()");
}

// In the "tightened" row the lower bound stays at max(2, 1) = 2 and the upper one falls to min(9,
// 4) = 4. The set {1, unknown} gives 1..2, since its unknown element may turn out to be 1. A tuple
// has its length from its type even when unknown, whereas a null list has no known length.
TEST(Refinements, CollectionLength) {
  Value u = UnknownVal(ListType(StringType()));
  struct Case {
    std::string name;
    Value v;
    std::string want;
  } cases[] = {
      {"unknown list", u, "0..?"},
      {"bounds", u.Refine().CollectionLengthLowerBound(2).CollectionLengthUpperBound(4).NewValue(), "2..4"},
      {"tightened", u.Refine().CollectionLengthLowerBound(2).CollectionLengthLowerBound(1).CollectionLengthUpperBound(9).CollectionLengthUpperBound(4).NewValue(), "2..4"},
      {"exact", UnknownVal(SetType(NumberType())).Refine().CollectionLength(3).NewValue(), "3..3"},
      {"known list", ListVal({StringVal("a"), StringVal("b")}).value(), "2..2"},
      {"known map", MapValEmpty(NumberType()), "0..0"},
      {"known set with an unknown element", SetVal({NumberIntVal(1), UnknownVal(NumberType())}).value(), "1..2"},
      {"tuple: from its type", UnknownVal(TupleType({NumberType(), StringType()})), "2..2"},
      {"null list", NullVal(ListType(NumberType())), "0..?"},
  };
  for (const auto& c : cases) EXPECT_EQ(lengths(c.v.Range()), c.want) << c.name;
}

// Follows one fact through its life: an unknown value could be null, its refined copy could not,
// and the copy is still unknown.
TEST(Refinements, NotNullAndRanges) {
  Value u = UnknownVal(StringType());
  EXPECT_TRUE(u.Range().CouldBeNull());
  Value nn = u.RefineNotNull();
  EXPECT_TRUE(nn.Range().DefinitelyNotNull());
  EXPECT_FALSE(nn.IsKnown());
  EXPECT_EQ(nn.DebugString(), "dynval.UnknownVal(dynval.String).Refine().NotNull().NewValue()");
  // ASSERT stops the test before the next line would follow a null pointer.
  ASSERT_NE(nn.GetRefinements(), nullptr);
  EXPECT_TRUE(nn.GetRefinements()->NotNull);
  // Refining made a copy, so u itself has gained no facts.
  EXPECT_EQ(u.GetRefinements(), nullptr);

  // Known values: the facts are only checked, the value stays as it is.
  Value s = StringVal("abc");
  EXPECT_TRUE(s.Refine().NotNull().StringPrefix("abc").NewValue().RawEquals(s));
  // For a known string the range holds the whole text, not the text shortened by the prefix rule.
  EXPECT_EQ(s.Range().StringPrefix(), "abc");
  EXPECT_TRUE(s.Range().DefinitelyNotNull());
  EXPECT_TRUE(NullVal(StringType()).Range().CouldBeNull());

  // The wholly unknown value cannot be refined.
  Value d = DynamicVal().Refine().NotNull().NewValue();
  // The builder ignores facts for this value, so not even NotNull is recorded.
  EXPECT_TRUE(d.RawEquals(DynamicVal()));
  EXPECT_EQ(d.GetRefinements(), nullptr);

  // Marks stay as they are, and the range disregards them.
  Value m = UnknownVal(NumberType()).Mark("s").Refine().NotNull().NumberRangeLowerBound(n("0"), true).NewValue();
  // The builder takes the mark off while it works and NewValue() puts it back.
  EXPECT_EQ(m.Marks(), MarkSet{"s"});
  EXPECT_TRUE(m.Range().DefinitelyNotNull());
  EXPECT_EQ(bounds(m.Range()), "[0,?)");
  EXPECT_EQ(NumberIntVal(2).Mark("s").Range().TypeConstraint(), NumberType());
  // ValueRange unmarks a known number before reading it, so the mark does not hinder the bounds.
  EXPECT_EQ(bounds(NumberIntVal(2).Mark("s").Range()), "[2,2]");
}

// Each statement runs in a child process that has to die with a message matching the given
// pattern, so the test itself goes on. The cases cover a fact against an earlier fact, against the
// type, and against a known or null value.
TEST(RefinementsDeathTest, ContradictionsAreProgrammingErrors) {
  Value un = UnknownVal(NumberType());
  EXPECT_DEATH((void)un.Refine().NumberRangeLowerBound(n("5"), true).NumberRangeUpperBound(n("1"), true).NewValue(),
               "lower bound above its upper bound");
  // Both bounds are 1, but the lower one excludes it, so no number is left.
  EXPECT_DEATH((void)un.Refine().NumberRangeLowerBound(n("1"), false).NumberRangeUpperBound(n("1"), true).NewValue(),
               "lower bound above its upper bound");
  EXPECT_DEATH((void)un.Refine().StringPrefix("abc").NewValue(), "cannot refine a value of type number with a string prefix");
  // The prefixes are compared as "ab" and "xy", neither of which starts with the other.
  EXPECT_DEATH((void)UnknownVal(StringType()).Refine().StringPrefix("abc").StringPrefix("xyz").NewValue(),
               "two different prefixes");
  // Null counts as a known value, so the fact is checked against it and fails.
  EXPECT_DEATH((void)NullVal(StringType()).RefineNotNull(), "a null value refined as not null");
  EXPECT_DEATH((void)StringVal("abc").Refine().StringPrefix("xyz").NewValue(), "a prefix it does not have");
  EXPECT_DEATH((void)NumberIntVal(1).Refine().NumberRangeLowerBound(n("2"), true).NewValue(), "lower bound above it");
  EXPECT_DEATH((void)UnknownVal(ListType(StringType())).Refine().CollectionLengthLowerBound(3).CollectionLengthUpperBound(2).NewValue(),
               "length lower bound above its upper bound");
  // The list is known and has length 0, so a minimum of 1 contradicts it.
  EXPECT_DEATH((void)ListValEmpty(StringType()).Refine().CollectionLengthLowerBound(1).NewValue(),
               "length lower bound above its length");
}

}  // namespace
