// "Did you mean" hints for misspelt names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexl {

// The first candidate, in list order, whose edit distance to name (code
// point by code point, case-sensitive, unit costs) is below 3; empty when
// there is none. An empty candidate found that way is no hint either.
std::string NameSuggestion(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace vexl
