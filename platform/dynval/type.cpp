/*
 * Builds type handles and answers questions about them. A builder fills a fresh TypeRep, passes it
 * through TypeAccess::Make, and from then on it is shared as const, so copies of a Type share one
 * rep and returned references point into it. Kinds without parts carry a null rep, which is why
 * accessors check the kind before they touch rep_. Whether the dynamic pseudo-type occurs inside
 * is worked out once while building, bottom up, from the parts' own answers. Equality and the two
 * text forms recurse through the same structure.
 */
#include "platform/dynval/type.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dynval/internal.h"
#include "platform/text/format.h"
#include "platform/unicode/nfc.h"

namespace dynval {

namespace detail {

// One struct serves every kind that needs storage; the fields of the other kinds stay at their
// defaults. It must be filled completely before Make, since afterwards it is reachable only as
// const.
struct TypeRep {
  Type element;                        // list, map, set
  std::map<std::string, Type> attrs;   // object
  std::vector<Type> elems;             // tuple
  std::string name;                    // capsule
  const std::type_info* native = nullptr;
  CapsuleOps ops;
  // Stays false for a capsule type, whose builder never sets it.
  bool hasDynamic = false;
};

// Type befriends this struct alone, so the free builder functions reach its private constructor
// through here.
struct TypeAccess {
  static Type Make(TypeKind k, std::shared_ptr<const TypeRep> rep) { return Type(k, std::move(rep)); }
};

}  // namespace detail

using detail::TypeAccess;
using detail::TypeRep;

// The local static is built once, on first use, even with concurrent callers, so the returned
// reference stays valid and does not depend on the initialisation order of other source files.
const Type& BoolType() {
  static const Type t = TypeAccess::Make(TypeKind::Bool, nullptr);
  return t;
}
const Type& NumberType() {
  static const Type t = TypeAccess::Make(TypeKind::Number, nullptr);
  return t;
}
const Type& StringType() {
  static const Type t = TypeAccess::Make(TypeKind::String, nullptr);
  return t;
}
const Type& DynamicPseudoType() {
  static const Type t = TypeAccess::Make(TypeKind::Dynamic, nullptr);
  return t;
}

static Type collection(TypeKind k, Type element) {
  auto rep = std::make_shared<TypeRep>();
  // Read before the move below. Moving a Type empties its rep_ but leaves kind_, so for a list of
  // map of dynamic the moved-from map would answer false.
  rep->hasDynamic = element.HasDynamicTypes();
  rep->element = std::move(element);
  return TypeAccess::Make(k, std::move(rep));
}

Type ListType(Type element) { return collection(TypeKind::List, std::move(element)); }
Type MapType(Type element) { return collection(TypeKind::Map, std::move(element)); }
Type SetType(Type element) { return collection(TypeKind::Set, std::move(element)); }

Type ObjectType(std::map<std::string, Type> attributes) {
  auto rep = std::make_shared<TypeRep>();
  // ASCII names are already in form C, so the whole map can be taken over without rebuilding it.
  if (detail::AllKeysASCII(attributes)) {
    rep->attrs = std::move(attributes);
  } else {
    for (auto& [name, t] : attributes) rep->attrs[unicode::NFC(name)] = std::move(t);
  }
  // Runs over the merged map, so an attribute that was overwritten above does not count.
  for (const auto& [name, t] : rep->attrs) rep->hasDynamic = rep->hasDynamic || t.HasDynamicTypes();
  return TypeAccess::Make(TypeKind::Object, std::move(rep));
}

Type TupleType(std::vector<Type> elements) {
  auto rep = std::make_shared<TypeRep>();
  // Has to come before the move, which would leave no elements to look at.
  for (const auto& t : elements) rep->hasDynamic = rep->hasDynamic || t.HasDynamicTypes();
  rep->elems = std::move(elements);
  return TypeAccess::Make(TypeKind::Tuple, std::move(rep));
}

Type EmptyObjectType() { return ObjectType({}); }
Type EmptyTupleType() { return TupleType({}); }

Type CapsuleType(std::string name, const std::type_info& native, CapsuleOps ops) {
  auto rep = std::make_shared<TypeRep>();
  rep->name = std::move(name);
  // Keeping only the address is enough for a typeid result, which lives until the program ends.
  rep->native = &native;
  rep->ops = std::move(ops);
  return TypeAccess::Make(TypeKind::Capsule, std::move(rep));
}

const Type& Type::ElementType() const {
  // Fail must not return: a primitive has a null rep_, and the next line would dereference it. The
  // accessors below rely on the same rule.
  if (!IsCollection()) detail::Fail("dynval: ElementType of " + FriendlyName() + ", which is not a collection type");
  return rep_->element;
}

const std::map<std::string, Type>& Type::AttributeTypes() const {
  if (!IsObject()) detail::Fail("dynval: AttributeTypes of " + FriendlyName() + ", which is not an object type");
  return rep_->attrs;
}

// Goes through AttributeTypes, so asking a type that is not an object fails instead of answering
// false.
bool Type::HasAttribute(std::string_view name) const {
  const auto& attrs = AttributeTypes();
  return attrs.find(detail::NFCKey(name)) != attrs.end();
}

const Type& Type::AttributeType(std::string_view name) const {
  const auto& attrs = AttributeTypes();
  auto it = attrs.find(detail::NFCKey(name));
  if (it == attrs.end()) detail::Fail(text::Sprintf("dynval: object type has no attribute %q", name));
  return it->second;
}

const std::vector<Type>& Type::TupleElementTypes() const {
  if (!IsTuple()) detail::Fail("dynval: TupleElementTypes of " + FriendlyName() + ", which is not a tuple type");
  return rep_->elems;
}

const std::string& Type::CapsuleName() const {
  if (!IsCapsule()) detail::Fail("dynval: CapsuleName of " + FriendlyName() + ", which is not a capsule type");
  return rep_->name;
}

const CapsuleOps& Type::GetCapsuleOps() const {
  if (!IsCapsule()) detail::Fail("dynval: GetCapsuleOps of " + FriendlyName() + ", which is not a capsule type");
  return rep_->ops;
}

const std::type_info& Type::CapsuleNativeType() const {
  if (!IsCapsule()) detail::Fail("dynval: CapsuleNativeType of " + FriendlyName() + ", which is not a capsule type");
  return *rep_->native;
}

const std::any* Type::CapsuleExtensionData(const void* key) const {
  if (!IsCapsule()) return nullptr;
  auto it = rep_->ops.Extensions.find(key);
  return it == rep_->ops.Extensions.end() ? nullptr : &it->second;
}

bool Type::HasDynamicTypes() const {
  // The pseudo-type itself has no rep, so its kind is tested before the stored flag.
  if (kind_ == TypeKind::Dynamic) return true;
  return rep_ && rep_->hasDynamic;
}

bool Type::Equals(const Type& o) const {
  if (kind_ != o.kind_) return false;
  // Settles copies of one handle at once, and also two kinds without a rep, where both pointers
  // are null.
  if (rep_ == o.rep_) return true;
  switch (kind_) {
    case TypeKind::List:
    case TypeKind::Map:
    case TypeKind::Set:
      return rep_->element.Equals(o.rep_->element);
    case TypeKind::Object: {
      const auto& a = rep_->attrs;
      const auto& b = o.rep_->attrs;
      if (a.size() != b.size()) return false;
      // Both maps are sorted by normalised name, so equal types agree position by position. The
      // size check above keeps ib from running past its end.
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !ia->second.Equals(ib->second)) return false;
      }
      return true;
    }
    case TypeKind::Tuple: {
      const auto& a = rep_->elems;
      const auto& b = o.rep_->elems;
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].Equals(b[i])) return false;
      }
      return true;
    }
    case TypeKind::Capsule:
      return false;  // different reps: different capsule types
    default:
      return true;
  }
}

std::string Type::FriendlyName() const {
  switch (kind_) {
    case TypeKind::Invalid:
      return "invalid type";
    case TypeKind::Dynamic:
      return "dynamic";
    case TypeKind::Bool:
      return "bool";
    case TypeKind::Number:
      return "number";
    case TypeKind::String:
      return "string";
    case TypeKind::List:
      return "list of " + rep_->element.FriendlyName();
    case TypeKind::Map:
      return "map of " + rep_->element.FriendlyName();
    case TypeKind::Set:
      return "set of " + rep_->element.FriendlyName();
    case TypeKind::Object:
      return "object";
    case TypeKind::Tuple:
      return "tuple";
    case TypeKind::Capsule:
      return rep_->name;
  }
  // Reached only when kind_ holds a value outside the enumerators, since each case above returns.
  return "invalid type";
}

std::string Type::DebugString() const {
  switch (kind_) {
    case TypeKind::Invalid:
      return "dynval.NilType";
    case TypeKind::Dynamic:
      return "dynval.DynamicPseudoType";
    case TypeKind::Bool:
      return "dynval.Bool";
    case TypeKind::Number:
      return "dynval.Number";
    case TypeKind::String:
      return "dynval.String";
    case TypeKind::List:
      return "dynval.List(" + rep_->element.DebugString() + ")";
    case TypeKind::Map:
      return "dynval.Map(" + rep_->element.DebugString() + ")";
    case TypeKind::Set:
      return "dynval.Set(" + rep_->element.DebugString() + ")";
    case TypeKind::Object: {
      if (rep_->attrs.empty()) return "dynval.EmptyObject";
      std::string out = "dynval.Object({";
      bool first = true;
      // Attributes come out in name order, not in the order the caller wrote them: b then a prints
      // as a, b.
      for (const auto& [name, t] : rep_->attrs) {
        if (!first) out += ", ";
        first = false;
        out += text::Quote(name) + ": " + t.DebugString();
      }
      return out + "})";
    }
    case TypeKind::Tuple: {
      if (rep_->elems.empty()) return "dynval.EmptyTuple";
      std::string out = "dynval.Tuple(";
      for (size_t i = 0; i < rep_->elems.size(); ++i) {
        if (i > 0) out += ", ";
        out += rep_->elems[i].DebugString();
      }
      return out + ")";
    }
    case TypeKind::Capsule:
      // A text supplied by the capsule's ops replaces the whole notation, including the name.
      if (!rep_->ops.TypeDebugString.empty()) return rep_->ops.TypeDebugString;
      return "dynval.Capsule(" + text::Quote(rep_->name) + ")";
  }
  return "dynval.NilType";
}

}  // namespace dynval
