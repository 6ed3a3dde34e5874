// Unification: one type that several types can all be converted to.
#pragma once

#include <optional>
#include <vector>

#include "platform/dynval/convert.h"
#include "platform/dynval/type.h"

namespace dynval {

struct Unified {
  Type type;
  // One per input type, in order: the conversion to type, or no conversion
  // where the input type is type already.
  std::vector<Conversion> conversions;
};

// The common type of types, found by these rules, the first that holds:
//   - all types are equal: that type;
//   - one of them is the dynamic pseudo-type: the dynamic pseudo-type (no
//     value needs converting to it);
//   - all are maps, all lists or all sets: that kind of the unified element
//     types;
//   - maps and objects: a map of the unified element and attribute types;
//     lists and tuples: a list of the unified element types (either only
//     when those unify; otherwise the last rule decides);
//   - all are objects with the same attribute names: an object of the
//     unified attribute types; objects with different names: a map of all
//     their unified attribute types;
//   - all are tuples of one length: a tuple of the unified element types;
//     tuples of different lengths (["a"] and []): a list of all their
//     unified element types;
//   - objects and tuples mixed: none;
//   - otherwise the first of the given types, string before the others,
//     that every type converts to: string for a string and a number.
// Nothing unifies with no types. Unify uses only safe conversions.
std::optional<Unified> Unify(const std::vector<Type>& types);
// The same with the permissive conversions, which may still fail on the
// actual values (a string that reads as no number).
std::optional<Unified> UnifyUnsafe(const std::vector<Type>& types);

}  // namespace dynval
