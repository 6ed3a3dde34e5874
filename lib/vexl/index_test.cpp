/*
 * Runs vexl::Index and vexl::GetAttr on hand-built dynval values and checks both halves of the
 * returned pair. Failing inputs sit in tables and go through expectError, which compares the exact
 * wording and wants the unmarked, wholly unknown value back. Succeeding inputs go through
 * expectValue, which wants no diagnostics and the given value. The calls share one range, kRange,
 * by which expectError recognises the subject; a single test passes no range at all.
 */
#include "lib/vexl/index.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dynval::Value;

// Differs from a default Range in its name and in its positions, so a subject left at its default
// cannot pass for it.
const vexl::Range kRange{"t.vexl", {1, 2, 1}, {1, 5, 4}};

Value num(double n) { return dynval::NumberFloatVal(n); }
Value str(std::string_view s) { return dynval::StringVal(s); }
// Three elements make 0 to 2 the valid indexes; the cases with keys 3 and 7 below depend on that
// length.
Value list3() { return *dynval::ListVal({str("a"), str("b"), str("c")}); }

// A wrong number of diagnostics ends this helper before diags[0] is read, but not the calling
// test, which goes on to its next case.
void expectError(const std::pair<Value, vexl::Diagnostics>& got, const std::string& summary, const std::string& detail) {
  const auto& [v, diags] = got;
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Severity, vexl::DiagError);
  EXPECT_EQ(diags[0]->Summary, summary);
  EXPECT_EQ(diags[0]->Detail, detail);
  EXPECT_EQ(diags[0]->Subject, kRange);
  EXPECT_FALSE(diags[0]->Context);
  // Wanted even where the input carried a mark or had a known element type: the marked list in the
  // table below must also end in the plain unknown value.
  EXPECT_TRUE(v.RawEquals(dynval::DynamicVal())) << v.DebugString();
}

// Both checks are non-fatal, so a failing case prints the diagnostics as well as the value that
// came back.
void expectValue(const std::pair<Value, vexl::Diagnostics>& got, const Value& want) {
  EXPECT_TRUE(got.second.empty()) << got.second.Error();
  EXPECT_TRUE(got.first.RawEquals(want)) << got.first.DebugString() << " != " << want.DebugString();
}

// Has no closing full stop because the cases finish it, either with "." alone or with ": " and a
// reason.
const std::string kNo = "The given key does not identify an element in this collection value";

// The cases also fix which problem wins when there are several. A null collection is reported
// before a null key, a null key before a collection that cannot be indexed, and an empty list
// before an index past its end, so key 5 on an empty list says that there are no elements.
TEST(Index, ErrorsOfSequencesAndKeys) {
  struct Case {
    const char* name;
    Value coll;
    Value key;
    std::string summary;
    std::string detail;
  };
  // Has no attribute "0", so the number 0 gets the detail about numeric lookup, while the missing
  // name "b" gets the bare sentence. Its type also serves the unknown object, where a missing name
  // is already an error because the type lists the attributes.
  Value obj = dynval::ObjectVal({{"a", str("x")}});
  // Some wordings differ by little and must stay apart: the string "one" gives "a number is
  // required", the bool gives "number required". The key 1e300 exceeds every built-in integer
  // type, yet must be reported as past the length. The marked list gets only the bare sentence for
  // key 3, where the unmarked one is told about its length.
  const Case cases[] = {
      {"fraction", list3(), num(1.5), "Invalid index",
       kNo + ": indexing a sequence requires a whole number, but the given index has a fractional part."},
      {"negative", list3(), num(-1), "Invalid index", kNo + ": a negative number is not a valid index for a sequence."},
      {"at length", list3(), num(3), "Invalid index",
       kNo + ": the given index is greater than or equal to the length of the collection."},
      {"beyond length", list3(), num(7), "Invalid index",
       kNo + ": the given index is greater than or equal to the length of the collection."},
      {"huge key", list3(), dynval::NumberVal(*dynval::Number::Parse("1e300")), "Invalid index",
       kNo + ": the given index is greater than or equal to the length of the collection."},
      {"empty list 0", dynval::ListValEmpty(dynval::StringType()), num(0), "Invalid index",
       kNo + ": the collection has no elements."},
      {"empty list 5", dynval::ListValEmpty(dynval::StringType()), num(5), "Invalid index",
       kNo + ": the collection has no elements."},
      {"tuple beyond", dynval::TupleVal({str("a")}), num(1), "Invalid index",
       kNo + ": the given index is greater than or equal to the length of the collection."},
      {"string not a number", list3(), str("one"), "Invalid index", kNo + ": a number is required."},
      {"bool key on list", list3(), dynval::True(), "Invalid index", kNo + ": number required."},
      {"map without key", *dynval::MapVal({{"a", num(1)}}), str("b"), "Invalid index", kNo + "."},
      {"map by number absent", *dynval::MapVal({{"a", num(1)}}), num(10), "Invalid index", kNo + "."},
      {"object by 0 without attr 0", obj, num(0), "Invalid index",
       kNo + ". An object only supports looking up attributes by name, not by numeric index."},
      {"object by missing name", obj, str("b"), "Invalid index", kNo + "."},
      {"unknown object by missing name", dynval::UnknownVal(obj.type()), str("b"), "Invalid index", kNo + "."},
      {"set", *dynval::SetVal({num(1)}), num(0), "Invalid index",
       "Elements of a set are identified only by their value and don't have any separate index or key to select "
       "with, so it's only possible to perform operations across all elements of the set."},
      {"number", num(3), num(0), "Invalid index", "This value does not have any indices."},
      {"string", str("abc"), num(0), "Invalid index", "This value does not have any indices."},
      {"null collection", dynval::NullVal(dynval::ListType(dynval::StringType())), num(0),
       "Attempt to index null value", "This value is null, so it does not have any indices."},
      {"null collection and key", dynval::NullVal(dynval::ListType(dynval::StringType())),
       dynval::NullVal(dynval::NumberType()), "Attempt to index null value",
       "This value is null, so it does not have any indices."},
      {"null key", list3(), dynval::NullVal(dynval::NumberType()), "Invalid index",
       "Can't use a null value as an indexing key."},
      {"null key on a number", num(1), dynval::NullVal(dynval::NumberType()), "Invalid index",
       "Can't use a null value as an indexing key."},
      {"marked list beyond length", list3().Mark("s"), num(3), "Invalid index", kNo + "."},
  };
  for (const auto& c : cases) {
    // The checks fail inside expectError, at the same lines for every case, so the trace is what
    // names the case.
    SCOPED_TRACE(c.name);
    expectError(vexl::Index(c.coll, c.key, kRange), c.summary, c.detail);
  }
}

// Each lookup must give a known element or, for the unknown object at the end, an unknown of the
// attribute's type, without a diagnostic.
TEST(Index, Elements) {
  expectValue(vexl::Index(list3(), num(1), kRange), str("b"));
  // The string "1" converts to the number 1 and so picks the second element, as the number did in
  // the line before.
  expectValue(vexl::Index(list3(), str("1"), kRange), str("b"));
  // A tuple's elements may differ in type; index 1 gives the number 2, not a string.
  expectValue(vexl::Index(dynval::TupleVal({str("a"), num(2)}), num(1), kRange), num(2));
  expectValue(vexl::Index(*dynval::MapVal({{"a", num(1)}}), str("a"), kRange), num(1));
  // A map key may be given as a number or a bool: it converts to the string.
  expectValue(vexl::Index(*dynval::MapVal({{"1", num(1)}, {"true", num(2)}}), num(1), kRange), num(1));
  // The bool becomes "true" and finds 2. Had it been read as the number 1, it would have found the
  // entry "1" and given 1.
  expectValue(vexl::Index(*dynval::MapVal({{"1", num(1)}, {"true", num(2)}}), dynval::True(), kRange), num(2));
  // Marks of the collection and the key reach the element.
  expectValue(vexl::Index(list3().Mark("c"), num(0).Mark("k"), kRange), str("a").Mark("c").Mark("k"));

  // With an attribute really named "0", the number 0 works as a name; without one, the same key is
  // an error in the table above.
  Value withZero = dynval::ObjectVal({{"0", str("zero")}});
  expectValue(vexl::Index(withZero, num(0), kRange), str("zero"));
  expectValue(vexl::Index(withZero, str("0"), kRange), str("zero"));
  Value objType = dynval::ObjectVal({{"a", str("x")}});
  // The object's type alone tells that "a" is a string, so the result keeps that type and the
  // object's mark though no value is known.
  expectValue(vexl::Index(dynval::UnknownVal(objType.type()).Mark("m"), str("a"), kRange),
              dynval::UnknownVal(dynval::StringType()).Mark("m"));
}

// An unknown collection or key is no error. The result is as precise as the types allow: the
// element type where it is settled, otherwise DynamicVal, with the collection's marks kept.
TEST(Index, UnknownsFlowThrough) {
  Value ulist = dynval::UnknownVal(dynval::ListType(dynval::StringType())).Mark("m");
  // Index 5 cannot be called out of range, since the length of an unknown list is not known
  // either.
  expectValue(vexl::Index(ulist, num(5), kRange), dynval::UnknownVal(dynval::StringType()).Mark("m"));
  // Whichever element the key turns out to select, it is a string, so the type survives.
  expectValue(vexl::Index(list3(), dynval::UnknownVal(dynval::NumberType()), kRange),
              dynval::UnknownVal(dynval::StringType()));
  Value tuple = dynval::TupleVal({str("a"), num(1)}).Mark("t");
  // The elements are a string and a number, so an unknown index leaves even the type open.
  expectValue(vexl::Index(tuple, dynval::UnknownVal(dynval::NumberType()), kRange), dynval::DynamicVal().Mark("t"));
  expectValue(vexl::Index(dynval::DynamicVal(), num(1), kRange), dynval::DynamicVal());
  // Here the key's type is unknown too, and the result is DynamicVal, although the list's element
  // type is known and an unknown number as key would have given an unknown string.
  expectValue(vexl::Index(list3().Mark("x"), dynval::DynamicVal(), kRange), dynval::DynamicVal().Mark("x"));
  Value obj = dynval::ObjectVal({{"a", str("x")}}).Mark("o");
  // The object's only attribute is a string, yet an unknown name gives DynamicVal and not an
  // unknown string.
  expectValue(vexl::Index(obj, dynval::UnknownVal(dynval::StringType()), kRange), dynval::DynamicVal().Mark("o"));
}

TEST(Index, NoSubjectWithoutRange) {
  // A number has no indices, so the call is sure to fail. The missing range must leave the subject
  // unset, not turn into a default Range.
  auto [v, diags] = vexl::Index(num(1), num(0), std::nullopt);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_FALSE(diags[0]->Subject);
}

TEST(GetAttr, Errors) {
  // The elements do have "name", so asking for "name" and for "other" shows both wordings of the
  // hint.
  Value objList = *dynval::ListVal({dynval::ObjectVal({{"name", str("x")}})});
  Value objSet = *dynval::SetVal({dynval::ObjectVal({{"name", str("x")}})});
  struct Case {
    const char* name;
    Value v;
    const char* attr;
    std::string summary;
    std::string detail;
  };
  // A list's hint quotes the attribute only when its objects have it; the set's hint leaves it out
  // even for "name", which its objects do have. Primitive values are described by their type,
  // whereas a tuple and a list of strings share the general sentence. The null object is reported
  // as null, not as lacking "a".
  const Case cases[] = {
      {"null", dynval::NullVal(dynval::EmptyObjectType()), "a", "Attempt to get attribute from null value",
       "This value is null, so it does not have any attributes."},
      {"object without", dynval::ObjectVal({{"a", num(1)}}), "b", "Unsupported attribute",
       "This object does not have an attribute named \"b\"."},
      {"map without", *dynval::MapVal({{"a", num(1)}}), "b", "Missing map element",
       "This map does not have an element with the key \"b\"."},
      {"list of objects with attr", objList, "name", "Unsupported attribute",
       "Can't access attributes on a list of objects. Did you mean to access attribute \"name\" for a specific "
       "element of the list, or across all elements of the list?"},
      {"list of objects without attr", objList, "other", "Unsupported attribute",
       "Can't access attributes on a list of objects. Did you mean to access an attribute for a specific element "
       "of the list, or across all elements of the list?"},
      {"set of objects", objSet, "name", "Unsupported attribute",
       "Can't access attributes on a set of objects. Did you mean to access an attribute across all elements of the "
       "set?"},
      {"number", num(1), "a", "Unsupported attribute", "Can't access attributes on a primitive-typed value (number)."},
      {"string", str("s"), "a", "Unsupported attribute", "Can't access attributes on a primitive-typed value (string)."},
      {"tuple", dynval::TupleVal({num(1)}), "a", "Unsupported attribute", "This value does not have any attributes."},
      {"list of strings", list3(), "a", "Unsupported attribute", "This value does not have any attributes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(vexl::GetAttr(c.v, c.attr, kRange), c.summary, c.detail);
  }
}

// Marks pass from the value to its attribute, and unknown values give an unknown of the
// attribute's type where that is settled.
TEST(GetAttr, Values) {
  expectValue(vexl::GetAttr(dynval::ObjectVal({{"a", num(1)}}).Mark("m"), "a", kRange), num(1).Mark("m"));
  Value objType = dynval::ObjectVal({{"a", num(1)}});
  expectValue(vexl::GetAttr(dynval::UnknownVal(objType.type()).Mark("m"), "a", kRange),
              dynval::UnknownVal(dynval::NumberType()).Mark("m"));
  // Whether an unknown map has the key cannot be known, so this is an unknown element and not the
  // missing element error.
  expectValue(vexl::GetAttr(dynval::UnknownVal(dynval::MapType(dynval::StringType())), "a", kRange),
              dynval::UnknownVal(dynval::StringType()));
  expectValue(vexl::GetAttr(dynval::DynamicVal().Mark("d"), "a", kRange), dynval::DynamicVal().Mark("d"));
}

// Both spellings show the same text but differ in bytes, five against six.
TEST(GetAttr, MapLookupNormalisesObjectLookupDoesNot) {
  const std::string composed = "caf\xC3\xA9";     // café, é as one code point
  const std::string decomposed = "cafe\xCC\x81";  // e followed by a combining acute accent
  Value m = *dynval::MapVal({{composed, num(1)}});
  expectValue(vexl::GetAttr(m, decomposed, kRange), num(1));
  // The message repeats the name in the bytes the caller gave, not in the normalised form used for
  // the lookup.
  expectError(vexl::GetAttr(*dynval::MapVal({{"x", num(1)}}), decomposed, kRange), "Missing map element",
              "This map does not have an element with the key \"cafe\xCC\x81\".");
  Value obj = dynval::ObjectVal({{composed, num(1)}});
  expectValue(vexl::GetAttr(obj, composed, kRange), num(1));
  // Attribute names are matched as they stand, so the spelling that found the map element finds
  // nothing here.
  expectError(vexl::GetAttr(obj, decomposed, kRange), "Unsupported attribute",
              "This object does not have an attribute named \"cafe\xCC\x81\".");
}

}  // namespace
