// Decoding values into native C++ variables.
//
// ImpliedType<T> gives the dynamic type a native type stands for: string
// for std::string, bool for bool, list of string for
// std::vector<std::string>; any other native type has none, and the error
// says so. FromValue stores a value of that type into a native variable:
//   - std::string, bool: a known, non-null value of the type; a null value
//     fails with "null value is not allowed", an unknown one with "value
//     must be known";
//   - std::vector<std::string>: a null list gives an empty vector; an
//     unknown list fails with "value must be known"; otherwise each element
//     is stored like a std::string.
// A marked value, or one of another type, fails too. The target is written
// only when the whole value was stored.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "platform/dynval/value.h"
#include "platform/errors/errors.h"

namespace dynval {

namespace detail {
errors::Error NoImpliedType(const std::type_info& native);
errors::Error StoreString(const Value& v, std::string* out);
errors::Error StoreBool(const Value& v, bool* out);
errors::Error StoreStrings(const Value& v, std::vector<std::string>* out);
}  // namespace detail

template <class T>
errors::Result<Type> ImpliedType() {
  if constexpr (std::is_same_v<T, std::string>) return StringType();
  else if constexpr (std::is_same_v<T, bool>) return BoolType();
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return ListType(StringType());
  else return detail::NoImpliedType(typeid(T));
}

template <class T>
errors::Error FromValue(const Value& v, T* target) {
  if constexpr (std::is_same_v<T, std::string>) return detail::StoreString(v, target);
  else if constexpr (std::is_same_v<T, bool>) return detail::StoreBool(v, target);
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return detail::StoreStrings(v, target);
  else return detail::NoImpliedType(typeid(T));
}

}  // namespace dynval
