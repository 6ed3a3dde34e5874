// Caseless comparison of texts under Unicode simple case folding.
#pragma once

#include <string_view>

namespace unicode {

// Whether a and b are equal when each code point is replaced by its simple
// case folding (one code point for one): KELVIN SIGN equals k and LONG S
// equals s, but ß differs from ss. Bytes that are not valid UTF-8 only
// equal themselves.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace unicode
