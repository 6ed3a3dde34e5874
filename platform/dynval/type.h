// Types of the dynamic value library.
//
// A Type is an immutable handle, cheap to copy, compared structurally.
// Primitive types are bool, number and string; collections are list, map
// and set of one element type; structural types are object (named
// attributes) and tuple (a fixed sequence); a capsule type wraps native
// objects of one C++ type; the dynamic pseudo-type stands for any type (the
// type of a value whose type is not known yet).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace dynval {

enum class TypeKind : uint8_t {
  Invalid,  // the default-constructed type, of no value but the empty value
  Dynamic,
  Bool,
  Number,
  String,
  List,
  Map,
  Set,
  Object,
  Tuple,
  Capsule,
};

// How values of a capsule type behave. Every member is optional.
struct CapsuleOps {
  // Equality of two payloads; without it payloads are equal only when they
  // are the same object.
  std::function<bool(const void* a, const void* b)> Equals;
  // The debug text of a payload ("customdecode.ExpressionVal(...)"); without
  // it, "dynval.CapsuleVal(<type name>)".
  std::function<std::string(const void* payload)> DebugString;
  // The type's own debug text ("customdecode.ExpressionType"); empty gives
  // dynval.Capsule("<name>").
  std::string TypeDebugString;
  // Extension data under keys. A key is the address of an object private to
  // whoever defines it, so that no two packages' keys can collide.
  std::map<const void*, std::any> Extensions;
};

namespace detail {
struct TypeRep;
struct TypeAccess;
}

class Type {
 public:
  Type() = default;  // the invalid type

  TypeKind kind() const { return kind_; }
  bool IsValid() const { return kind_ != TypeKind::Invalid; }
  bool IsDynamic() const { return kind_ == TypeKind::Dynamic; }
  bool IsPrimitive() const {
    return kind_ == TypeKind::Bool || kind_ == TypeKind::Number || kind_ == TypeKind::String;
  }
  bool IsList() const { return kind_ == TypeKind::List; }
  bool IsMap() const { return kind_ == TypeKind::Map; }
  bool IsSet() const { return kind_ == TypeKind::Set; }
  // List, map or set.
  bool IsCollection() const { return IsList() || IsMap() || IsSet(); }
  bool IsObject() const { return kind_ == TypeKind::Object; }
  bool IsTuple() const { return kind_ == TypeKind::Tuple; }
  bool IsCapsule() const { return kind_ == TypeKind::Capsule; }

  // The element type of a list, map or set.
  const Type& ElementType() const;
  // The attributes of an object type, by name in byte order.
  const std::map<std::string, Type>& AttributeTypes() const;
  // Names are looked up in normalisation form C, the form they are kept in.
  bool HasAttribute(std::string_view name) const;
  const Type& AttributeType(std::string_view name) const;
  // The element types of a tuple type.
  const std::vector<Type>& TupleElementTypes() const;
  // Capsule types.
  const std::string& CapsuleName() const;
  const CapsuleOps& GetCapsuleOps() const;
  const std::type_info& CapsuleNativeType() const;
  // The extension data under key, or null when the type has none (every
  // non-capsule type has none).
  const std::any* CapsuleExtensionData(const void* key) const;

  // Whether the dynamic pseudo-type appears anywhere in this type.
  bool HasDynamicTypes() const;

  // Structural equality; capsule types are equal only to themselves.
  bool Equals(const Type& o) const;
  friend bool operator==(const Type& a, const Type& b) { return a.Equals(b); }

  // The name for messages: "string", "number", "bool", "list of string",
  // "map of number", "set of bool", "object", "tuple", "dynamic", or a
  // capsule type's name.
  std::string FriendlyName() const;
  // Source-like notation: "dynval.List(dynval.String)".
  std::string DebugString() const;

 private:
  friend struct detail::TypeAccess;

  Type(TypeKind k, std::shared_ptr<const detail::TypeRep> rep) : kind_(k), rep_(std::move(rep)) {}

  TypeKind kind_ = TypeKind::Invalid;
  std::shared_ptr<const detail::TypeRep> rep_;  // null for primitives and the dynamic pseudo-type
};

const Type& BoolType();
const Type& NumberType();
const Type& StringType();
const Type& DynamicPseudoType();
Type ListType(Type element);
Type MapType(Type element);
Type SetType(Type element);
// Attribute names are normalised to form C; when two names have one
// normalised form, the one later in byte order wins.
Type ObjectType(std::map<std::string, Type> attributes);
Type TupleType(std::vector<Type> elements);
Type EmptyObjectType();
Type EmptyTupleType();
// A new capsule type (distinct from every other, also of the same name)
// whose values wrap objects of the C++ type native.
Type CapsuleType(std::string name, const std::type_info& native, CapsuleOps ops = {});

}  // namespace dynval
