#include "platform/dynval/unify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dynval/values_test_util.h"

namespace {

using namespace dynval;
using namespace dynval::testutil;

// The unified type's debug text, "none" when nothing unifies.
std::string unified(const std::vector<Type>& types, bool unsafe = false) {
  auto u = unsafe ? UnifyUnsafe(types) : Unify(types);
  if (!u) return "none";
  EXPECT_EQ(u->conversions.size(), types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(static_cast<bool>(u->conversions[i]), !types[i].Equals(u->type) && !u->type.IsDynamic())
        << "a conversion exactly where the type differs, input " << i;
  }
  return u->type.DebugString();
}

Type obj(std::map<std::string, Type> attrs) { return ObjectType(std::move(attrs)); }

TEST(Unify, Table) {
  const Type S = StringType(), N = NumberType(), B = BoolType(), D = DynamicPseudoType();
  struct Case {
    std::vector<Type> in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{S, S}, "dynval.String"},
      {{S, N}, "dynval.String"},
      {{N, S}, "dynval.String"},
      {{B, S, N}, "dynval.String"},
      {{N, B}, "none"},
      {{N, D}, "dynval.DynamicPseudoType"},
      {{N, ListType(S)}, "none"},
      {{ListType(N), S}, "none"},
      // tuples of one and of zero elements (c ? ["a"] : []) become a list
      {{TupleType({S}), EmptyTupleType()}, "dynval.List(dynval.String)"},
      {{TupleType({S}), TupleType({N, S})}, "dynval.List(dynval.String)"},
      {{TupleType({S}), TupleType({ListType(S), S})}, "none"},
      // tuples of one length element by element
      {{TupleType({S, N}), TupleType({N, N})}, "dynval.Tuple(dynval.String, dynval.Number)"},
      {{TupleType({N}), TupleType({B})}, "none"},
      // tuple and list
      {{TupleType({S}), ListType(N)}, "dynval.List(dynval.String)"},
      {{EmptyTupleType(), ListType(N)}, "dynval.List(dynval.Number)"},
      // objects with equal attribute names: element by element
      {{obj({{"a", S}, {"b", N}}), obj({{"a", N}, {"b", N}})},
       R"(dynval.Object({"a": dynval.String, "b": dynval.Number}))"},
      {{obj({{"a", N}}), obj({{"a", B}})}, "none"},
      // objects with unequal names: a map when the attribute types unify
      {{obj({{"a", S}, {"b", S}}), obj({{"b", N}})}, "dynval.Map(dynval.String)"},
      {{obj({{"a", S}}), obj({{"b", ListType(S)}})}, "none"},
      // objects and maps
      {{obj({{"a", S}}), MapType(N)}, "dynval.Map(dynval.String)"},
      {{EmptyObjectType(), MapType(N)}, "dynval.Map(dynval.Number)"},
      // one collection kind
      {{ListType(S), ListType(N)}, "dynval.List(dynval.String)"},
      {{MapType(N), MapType(N), MapType(S)}, "dynval.Map(dynval.String)"},
      {{SetType(B), SetType(N)}, "none"},
      {{ListType(S), ListType(D)}, "dynval.List(dynval.DynamicPseudoType)"},
      // a set converts safely to a list, not the other way round
      {{SetType(S), ListType(S)}, "dynval.List(dynval.String)"},
      // objects and tuples never
      {{obj({}), EmptyTupleType()}, "none"},
      {{}, "none"},
  };
  for (const auto& c : cases) {
    std::string in;
    for (const auto& t : c.in) in += t.DebugString() + " ";
    EXPECT_EQ(unified(c.in), c.out) << in;
  }
}

TEST(Unify, WithDynamicTypesNothingIsConverted) {
  auto u = Unify({StringType(), DynamicPseudoType()});
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->type.IsDynamic());
  EXPECT_FALSE(u->conversions[0]);
  EXPECT_FALSE(u->conversions[1]);
}

TEST(Unify, ConversionsOfTheResult) {
  // c ? "a" : 5: the number converts to its text.
  auto u = Unify({StringType(), NumberType()});
  ASSERT_TRUE(u);
  EXPECT_FALSE(u->conversions[0]);
  EXPECT_EQ(u->conversions[1](num(5))->DebugString(), R"(dynval.StringVal("5"))");

  // c ? ["a"] : []
  u = Unify({TupleType({StringType()}), EmptyTupleType()});
  ASSERT_TRUE(u);
  EXPECT_EQ(u->conversions[0](TupleVal({str("a")}))->DebugString(), R"(dynval.ListVal(dynval.StringVal("a")))");
  EXPECT_EQ(u->conversions[1](EmptyTupleVal())->DebugString(), "dynval.ListValEmpty(dynval.String)");

  // c ? {a = "x", b = "y"} : {b = 1}
  u = Unify({obj({{"a", StringType()}, {"b", StringType()}}), obj({{"b", NumberType()}})});
  ASSERT_TRUE(u);
  EXPECT_EQ(u->conversions[1](ObjectVal({{"b", num(1)}}))->DebugString(), R"(dynval.MapVal({"b": dynval.StringVal("1")}))");
}

TEST(Unify, PermissiveMode) {
  // The permissive mode may pick conversions that fail on the value.
  auto safe = Unify({ListType(StringType()), TupleType({NumberType()})});
  ASSERT_TRUE(safe);
  EXPECT_EQ(safe->type.DebugString(), "dynval.List(dynval.String)");

  EXPECT_EQ(unified({MapType(StringType()), obj({{"a", StringType()}})}, true), "dynval.Map(dynval.String)");
  EXPECT_EQ(unified({ListType(DynamicPseudoType()), ListType(StringType())}, true),
            "dynval.List(dynval.DynamicPseudoType)");

  // List and set: only the permissive mode may turn the list into a set,
  // but a list is preferred anyway.
  EXPECT_EQ(unified({ListType(StringType()), SetType(StringType())}, true), "dynval.List(dynval.String)");
  EXPECT_EQ(unified({ListType(StringType()), SetType(StringType())}, false), "dynval.List(dynval.String)");
}

TEST(Unify, WideObjects) {
  std::map<std::string, Type> a, b;
  for (int i = 0; i < 200; ++i) {
    a["attr" + std::to_string(i)] = StringType();
    b["attr" + std::to_string(i)] = i % 2 ? NumberType() : StringType();
  }
  auto u = UnifyUnsafe({ObjectType(a), ObjectType(b)});
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->type.Equals(ObjectType(a)));
  EXPECT_FALSE(u->conversions[0]);
  EXPECT_TRUE(u->conversions[1]);
}

}  // namespace
