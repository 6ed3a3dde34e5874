// Helpers shared by the files of this package; not part of its interface.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/dynval/type.h"

namespace dynval::detail {

// Stops the program on a broken invariant (a caller's programming error).
[[noreturn]] void Fail(const std::string& message);

bool IsASCII(std::string_view s);

// Whether a and b have one shape in which the dynamic parts of b (and, when
// either is set, those of a too) stand for any type.
bool TypesMatch(const Type& a, const Type& b, bool either);

// A key in the form keys are kept in (normalisation form C).
std::string NFCKey(std::string_view s);

template <class V>
bool AllKeysASCII(const std::map<std::string, V>& m) {
  for (const auto& kv : m) {
    if (!IsASCII(kv.first)) return false;
  }
  return true;
}

}  // namespace dynval::detail
