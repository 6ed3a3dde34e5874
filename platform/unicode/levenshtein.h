// Edit distance between texts.
#pragma once

#include <cstddef>
#include <string_view>

namespace unicode {

// The Levenshtein distance between a and b counted in code points:
// insertions, deletions and substitutions each cost 1, and characters are
// compared exactly (case-sensitive, without normalisation). A byte that is
// not valid UTF-8 counts as one unit, equal only to the same byte.
size_t Levenshtein(std::string_view a, std::string_view b);

}  // namespace unicode
