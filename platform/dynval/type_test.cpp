/*
 * Checks the type library from outside: the texts of each kind, equality, accessors and the
 * dynamic flag, and the failures on misuse. Tables of cases drive the text and flag checks, while
 * equality is checked pair by pair. Expected texts are compared in full, so a change in notation
 * shows up here.
 */
#include "platform/dynval/type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dynval;

// The object case lists b before a and expects a first, which pins the output to name order. The
// nested cases show that FriendlyName stops at "object" while DebugString spells out the
// attributes.
TEST(Type, NamesAndDebugTexts) {
  struct Case {
    Type t;
    std::string friendly, debug;
  } cases[] = {
      {StringType(), "string", "dynval.String"},
      {NumberType(), "number", "dynval.Number"},
      {BoolType(), "bool", "dynval.Bool"},
      {DynamicPseudoType(), "dynamic", "dynval.DynamicPseudoType"},
      {ListType(StringType()), "list of string", "dynval.List(dynval.String)"},
      {MapType(NumberType()), "map of number", "dynval.Map(dynval.Number)"},
      {SetType(BoolType()), "set of bool", "dynval.Set(dynval.Bool)"},
      {ListType(MapType(DynamicPseudoType())), "list of map of dynamic", "dynval.List(dynval.Map(dynval.DynamicPseudoType))"},
      {ObjectType({{"b", NumberType()}, {"a", StringType()}}), "object",
       "dynval.Object({\"a\": dynval.String, \"b\": dynval.Number})"},
      {EmptyObjectType(), "object", "dynval.EmptyObject"},
      {TupleType({NumberType(), BoolType()}), "tuple", "dynval.Tuple(dynval.Number, dynval.Bool)"},
      {EmptyTupleType(), "tuple", "dynval.EmptyTuple"},
      {ListType(ObjectType({{"a", StringType()}})), "list of object", "dynval.List(dynval.Object({\"a\": dynval.String}))"},
      {CapsuleType("widget", typeid(int)), "widget", "dynval.Capsule(\"widget\")"},
      {Type(), "invalid type", "dynval.NilType"},
  };
  for (const auto& c : cases) {
    // The debug text is added to the message because several cases share a friendly name, such as
    // "object".
    EXPECT_EQ(c.t.FriendlyName(), c.friendly) << c.debug;
    EXPECT_EQ(c.t.DebugString(), c.debug);
  }
  CapsuleOps ops;
  // Same name and native type as the table's widget, so the override alone accounts for the
  // different text.
  ops.TypeDebugString = "custom.WidgetType";
  EXPECT_EQ(CapsuleType("widget", typeid(int), ops).DebugString(), "custom.WidgetType");
}

// EXPECT_EQ and EXPECT_NE go through the friend operator==, and so through Equals; C++20 derives
// the != from it.
TEST(Type, Equality) {
  EXPECT_EQ(ListType(StringType()), ListType(StringType()));
  EXPECT_NE(ListType(StringType()), SetType(StringType()));
  EXPECT_NE(ListType(StringType()), ListType(NumberType()));
  EXPECT_NE(ListType(StringType()), ListType(DynamicPseudoType())) << "the dynamic pseudo-type is a type of its own";
  EXPECT_EQ(ObjectType({{"a", NumberType()}}), ObjectType({{"a", NumberType()}}));
  EXPECT_NE(ObjectType({{"a", NumberType()}}), ObjectType({{"b", NumberType()}}));
  EXPECT_NE(ObjectType({{"a", NumberType()}}), ObjectType({{"a", NumberType()}, {"b", NumberType()}}));
  // The left name is e plus a combining accent, the right one the single precomposed character;
  // both are stored as the latter.
  EXPECT_EQ(ObjectType({{"e\u0301", NumberType()}}), ObjectType({{"\u00E9", NumberType()}})) << "names are kept in NFC";
  EXPECT_EQ(TupleType({NumberType(), StringType()}), TupleType({NumberType(), StringType()}));
  EXPECT_NE(TupleType({NumberType(), StringType()}), TupleType({StringType(), NumberType()}));
  EXPECT_NE(TupleType({}), EmptyObjectType());
  EXPECT_NE(ListType(StringType()), TupleType({StringType()}));
  EXPECT_EQ(Type(), Type());
  EXPECT_NE(Type(), DynamicPseudoType());

  // Capsule types are equal only to themselves, whatever their names.
  Type a = CapsuleType("thing", typeid(int));
  // The copy shares a's rep, and that shared pointer is what makes the two equal.
  Type a2 = a;
  EXPECT_EQ(a, a2);
  EXPECT_NE(a, CapsuleType("thing", typeid(int)));
  // The two lists have separate reps, so this passes only if equality recurses to the element and
  // finds the shared capsule rep there.
  EXPECT_EQ(ListType(a), ListType(a2));
}

TEST(Type, Structure) {
  // Stored with the precomposed character and looked up below in decomposed form, so the lookup
  // key has to be normalised too. The second attribute hides a dynamic type one level down for the
  // table below.
  Type o = ObjectType({{"caf\u00E9", NumberType()}, {"x", ListType(DynamicPseudoType())}});
  EXPECT_TRUE(o.HasAttribute("caf" "e\u0301")) << "names are looked up in NFC";
  EXPECT_EQ(o.AttributeType("caf" "e\u0301"), NumberType());
  EXPECT_FALSE(o.HasAttribute("y"));
  EXPECT_EQ(o.AttributeTypes().size(), 2u);
  EXPECT_EQ(ListType(StringType()).ElementType(), StringType());
  EXPECT_EQ(TupleType({BoolType()}).TupleElementTypes().size(), 1u);

  struct Case {
    Type t;
    bool dynamic;
  } cases[] = {
      {StringType(), false},
      {DynamicPseudoType(), true},
      {ListType(StringType()), false},
      {MapType(DynamicPseudoType()), true},
      {o, true},
      {TupleType({NumberType(), SetType(ListType(DynamicPseudoType()))}), true},
      {TupleType({NumberType()}), false},
  };
  // The tuple case with a set of lists of dynamic checks that the flag is carried up through three
  // levels.
  for (const auto& c : cases) EXPECT_EQ(c.t.HasDynamicTypes(), c.dynamic) << c.t.DebugString();

  EXPECT_TRUE(StringType().IsPrimitive());
  EXPECT_FALSE(DynamicPseudoType().IsPrimitive());
  EXPECT_TRUE(SetType(StringType()).IsCollection());
  EXPECT_FALSE(TupleType({}).IsCollection());
  EXPECT_FALSE(Type().IsValid());
}

// gtest runs suites whose names end in DeathTest before the others, which matters because a death
// test starts a child process.
TEST(TypeDeathTest, WrongKindIsAProgrammingError) {
  // The pattern is matched against what the dying child writes to stderr; the cast discards the
  // returned reference.
  EXPECT_DEATH((void)StringType().ElementType(), "ElementType of string, which is not a collection type");
  EXPECT_DEATH((void)ListType(StringType()).AttributeTypes(), "which is not an object type");
  EXPECT_DEATH((void)ObjectType({}).AttributeType("a"), "object type has no attribute \"a\"");
}

}  // namespace
