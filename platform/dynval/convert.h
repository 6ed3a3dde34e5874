// Conversion of values between types.
//
// A conversion is chosen from the two types alone and then applied to
// values. The safe conversions succeed for every value of the source type:
// number and bool to string; set to list; tuple to list or set, object to
// map, and list, map, set, tuple or object element by element, each when
// every element conversion is safe; an object to an object type with a
// subset of its attributes (the others are dropped); anything to the
// dynamic pseudo-type, as it is. The permissive (unsafe) mode adds
// conversions that may still fail on the actual value: string to number
// (the grammar of Number::Parse) and to bool ("true" and "false" only),
// list to set (order and duplicates are lost), map to object (the map must
// have every attribute), and the dynamic pseudo-type to any type (checked
// on the value when it is applied). There is no conversion between number
// and bool, and none to or from a capsule type but its own identity.
//
// Applied to a value, every conversion keeps the value's marks, turns an
// unknown value into an unknown of the target type (keeping whether it can
// be null and, between collections, its length bounds) and a null value
// into a null of the target type. Where the target type has dynamic parts,
// those parts take the source's types.
//
// Error texts name the path to the failing element, one step after the
// other: "element 1: string required" (a list or tuple element),
// `element "k": a number is required` (a map element), `attribute "a":
// number required` (an object attribute). The texts themselves:
//   "<type> required"                           no conversion between the types
//   "a number is required"                      a string that is no number
//   "a bool is required"                        a string that is no bool
//   `attribute "a" is required`                 an object type lacks attributes
//   `attributes "a" and "b" are required`
//   `attributes "a", "b", and "c" are required`
//   "all list elements must have the same type" (also set, "map element values")
//   "incorrect list element type: <text>"       (also set and map)
//   `map has no element for required attribute "a"`
//   "a tuple of 2 elements is required"         a tuple of another length
//   "element types must all match for conversion to list" (also set, map)
#pragma once

#include <memory>
#include <string>

#include "platform/dynval/value.h"
#include "platform/errors/errors.h"

namespace dynval {

namespace detail {
class ConvStep;
}

// A conversion from values of one type to another; the default-constructed
// Conversion is no conversion at all.
class Conversion {
 public:
  Conversion() = default;
  explicit operator bool() const { return step_ != nullptr; }
  // Applies the conversion to a value of its source type (or of a type that
  // conforms to it). Calling no conversion is a programming error.
  errors::Result<Value> operator()(const Value& in) const;

 private:
  friend struct ConversionAccess;
  explicit Conversion(std::shared_ptr<const detail::ConvStep> step) : step_(std::move(step)) {}
  std::shared_ptr<const detail::ConvStep> step_;
};

// The safe conversion from in to out, or none. Equal types have the
// identity conversion.
Conversion GetConversion(const Type& in, const Type& out);
// The permissive conversion from in to out, or none.
Conversion GetConversionUnsafe(const Type& in, const Type& out);

// Converts in to want in the permissive mode: in itself when its type is
// want (or want is the dynamic pseudo-type); an error with the mismatch text
// when there is no conversion, or with the conversion's own error.
errors::Result<Value> Convert(const Value& in, const Type& want);

// Why there is no conversion from got to want ("string required",
// `attribute "a" is required`, ...).
std::string MismatchMessage(const Type& got, const Type& want);

}  // namespace dynval
