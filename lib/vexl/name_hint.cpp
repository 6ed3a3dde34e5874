/*
 * Returns at the first candidate close enough, so a nearer one later in the list loses.
 */
#include "lib/vexl/name_hint.h"

#include "platform/unicode/levenshtein.h"

namespace vexl {

std::string NameSuggestion(std::string_view name, const std::vector<std::string>& candidates) {
  for (const auto& c : candidates) {
    if (unicode::Levenshtein(name, c) < 3) return c;
  }
  return "";
}

}  // namespace vexl
