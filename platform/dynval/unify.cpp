// Unification of types (see unify.h).
#include "platform/dynval/unify.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/dynval/convert_step.h"

namespace dynval {

namespace {

Type unifyElements(const std::vector<Type>& elems, bool unsafe) {
  if (elems.empty()) return Type();
  return detail::UnifyType(elems, unsafe);
}

// An invalid element type means the elements did not unify, and it is passed on as an invalid
// result instead of being wrapped in a collection. Any kind but list and set gives a map.
Type collectionOf(TypeKind kind, const Type& ety) {
  if (!ety.IsValid()) return Type();
  if (kind == TypeKind::List) return ListType(ety);
  if (kind == TypeKind::Set) return SetType(ety);
  return MapType(ety);
}

// Element types of collections and element or attribute types of
// structural types, all in one list.
std::vector<Type> allElementTypes(const std::vector<Type>& types) {
  std::vector<Type> out;
  for (const Type& t : types) {
    // Types without parts, such as primitives, add nothing to the list.
    if (t.IsCollection()) out.push_back(t.ElementType());
    else if (t.IsTuple()) out.insert(out.end(), t.TupleElementTypes().begin(), t.TupleElementTypes().end());
    else if (t.IsObject()) {
      for (const auto& [name, at] : t.AttributeTypes()) out.push_back(at);
    }
  }
  return out;
}

// Needs a non-empty list made up of object types only. One attribute that does not unify makes the
// whole result invalid, with no retry as a map: {a: number} and {a: bool} give none.
Type unifyObjects(const std::vector<Type>& types, bool unsafe) {
  const auto& first = types[0].AttributeTypes();
  for (const Type& t : types) {
    const auto& attrs = t.AttributeTypes();
    // Sizes are compared first because std::equal with three iterators would read past the end of
    // a shorter first.
    bool same = attrs.size() == first.size() &&
                std::equal(attrs.begin(), attrs.end(), first.begin(),
                           [](const auto& a, const auto& b) { return a.first == b.first; });
    // For {a: number} and {b: string} the parts number and string unify to string, giving a map of
    // string.
    if (!same) return collectionOf(TypeKind::Map, unifyElements(allElementTypes(types), unsafe));
  }
  // The same names in the same order: walk all attribute maps side by side.
  std::vector<std::map<std::string, Type>::const_iterator> its;
  for (const Type& t : types) its.push_back(t.AttributeTypes().begin());
  std::map<std::string, Type> out;
  std::vector<Type> ats(types.size());
  for (const auto& [name, at] : first) {
    // Each iterator moves exactly one attribute per round, keeping all maps on the same name.
    // Every slot of ats is overwritten, so the vector can be reused.
    for (size_t i = 0; i < types.size(); ++i) ats[i] = (its[i]++)->second;
    Type u = detail::UnifyType(ats, unsafe);
    if (!u.IsValid()) return Type();
    // Names arrive in sorted order, so the end is the right hint and each insertion takes constant
    // time.
    out.emplace_hint(out.end(), name, std::move(u));
  }
  return ObjectType(std::move(out));
}

Type unifyTuples(const std::vector<Type>& types, bool unsafe) {
  const size_t n = types[0].TupleElementTypes().size();
  for (const Type& t : types) {
    // Tuples of (number, string) and (bool) pool number, string and bool, which unify to string,
    // giving a list of string.
    if (t.TupleElementTypes().size() != n) {
      return collectionOf(TypeKind::List, unifyElements(allElementTypes(types), unsafe));
    }
  }
  std::vector<Type> out;
  for (size_t i = 0; i < n; ++i) {
    std::vector<Type> ets;
    for (const Type& t : types) ets.push_back(t.TupleElementTypes()[i]);
    Type u = detail::UnifyType(ets, unsafe);
    if (!u.IsValid()) return Type();
    out.push_back(std::move(u));
  }
  return TupleType(std::move(out));
}

// The first candidate, string before the others, that every type converts to.
Type unifyByConversion(const std::vector<Type>& types, bool unsafe) {
  // Every primitive converts to string, and neither of number and bool to
  // the other, so primitives alone need no conversion steps to decide.
  if (std::all_of(types.begin(), types.end(), [](const Type& t) { return t.IsPrimitive(); })) {
    // Number and bool alone give none even in unsafe mode; adding a string to them gives string.
    bool anyString = std::any_of(types.begin(), types.end(), [](const Type& t) { return t.kind() == TypeKind::String; });
    return anyString ? StringType() : Type();
  }
  std::vector<Type> candidates = types;
  // The stable form keeps the caller's order within both groups, so when several candidates would
  // do, the earlier input wins.
  std::stable_partition(candidates.begin(), candidates.end(),
                        [](const Type& t) { return t.kind() == TypeKind::String; });
  for (const Type& want : candidates) {
    // The candidate is itself one of the types, so GetStep is also asked about a type and itself
    // and must return a step there for any candidate to win.
    bool all = std::all_of(types.begin(), types.end(),
                           [&](const Type& t) { return detail::GetStep(t, want, unsafe) != nullptr; });
    if (all) return want;
  }
  return Type();
}

// Finds the type first, then a conversion for each input. A single missing conversion discards the
// whole result.
std::optional<Unified> unify(const std::vector<Type>& types, bool unsafe) {
  Type t = detail::UnifyType(types, unsafe);
  if (!t.IsValid()) return std::nullopt;
  Unified u{t, {}};
  for (const Type& in : types) {
    if (in.Equals(t) || t.IsDynamic()) {
      // An empty entry keeps conversions in step with types, so index i belongs to input i.
      u.conversions.emplace_back();
      continue;
    }
    Conversion c = unsafe ? GetConversionUnsafe(in, t) : GetConversion(in, t);
    if (!c) return std::nullopt;
    u.conversions.push_back(std::move(c));
  }
  return u;
}

}  // namespace

Type detail::UnifyType(const std::vector<Type>& types, bool unsafe) {
  if (types.empty()) return Type();
  // Checked ahead of the kinds, so one invalid input gives an invalid result even beside a dynamic
  // one.
  for (const Type& t : types) {
    if (!t.IsValid()) return Type();
  }
  if (std::all_of(types.begin(), types.end(), [&](const Type& t) { return t.Equals(types[0]); })) return types[0];
  size_t maps = 0, lists = 0, sets = 0, objects = 0, tuples = 0;
  for (const Type& t : types) {
    switch (t.kind()) {
      case TypeKind::Dynamic:
        return DynamicPseudoType();
      case TypeKind::Map:
        ++maps;
        break;
      case TypeKind::List:
        ++lists;
        break;
      case TypeKind::Set:
        ++sets;
        break;
      case TypeKind::Object:
        ++objects;
        break;
      case TypeKind::Tuple:
        ++tuples;
        break;
      default:
        break;
    }
  }
  const size_t n = types.size();
  if (maps == n || lists == n || sets == n) {
    std::vector<Type> elems;
    for (const Type& t : types) elems.push_back(t.ElementType());
    // Recursion handles nesting: lists of number and of string become a list of string. If the
    // elements do not unify the result is invalid at once, without trying conversion.
    return collectionOf(types[0].kind(), detail::UnifyType(elems, unsafe));
  }
  // A map of string with an object {a: number} gives a map of string. When the parts do not unify,
  // control falls through to unifyByConversion, as it does for lists with tuples below.
  if (maps > 0 && maps + objects == n) {
    Type u = collectionOf(TypeKind::Map, unifyElements(allElementTypes(types), unsafe));
    if (u.IsValid()) return u;
  }
  if (lists > 0 && lists + tuples == n) {
    Type u = collectionOf(TypeKind::List, unifyElements(allElementTypes(types), unsafe));
    if (u.IsValid()) return u;
  }
  if (objects == n) return unifyObjects(types, unsafe);
  if (tuples == n) return unifyTuples(types, unsafe);
  // Holds even when other kinds are present too, so such a mix never reaches the conversion
  // search.
  if (objects > 0 && tuples > 0) return Type();
  // What is left includes primitives of different kinds, capsules, and mixes such as a list with a
  // set.
  return unifyByConversion(types, unsafe);
}

// The flag goes down to GetStep and also selects the conversion lookup, so the type and its
// conversions follow the same rules.
std::optional<Unified> Unify(const std::vector<Type>& types) { return unify(types, false); }
std::optional<Unified> UnifyUnsafe(const std::vector<Type>& types) { return unify(types, true); }

}  // namespace dynval
