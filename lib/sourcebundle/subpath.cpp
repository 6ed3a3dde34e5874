/*
 * Checks a sub-path part by part, stopping at the first bad one.
 */
#include "lib/sourcebundle/subpath.h"

#include "platform/unicode/utf8.h"

namespace sourcebundle {

bool validSubPath(std::string_view sub) {
  if (sub.empty()) return true;
  if (!unicode::ValidString(sub)) return false;
  size_t i = 0;
  while (true) {
    size_t j = sub.find('/', i);
    std::string_view part = sub.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (part.empty() || part == "." || part == "..") return false;
    if (j == std::string_view::npos) return true;
    // For "a/" i becomes 2, the length, and substr yields an empty part.
    i = j + 1;
  }
}

}  // namespace sourcebundle
