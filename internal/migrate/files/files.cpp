/*
 * Tests one bare name, not a path, by exact match or case-sensitive substring.
 */
#include "internal/migrate/files/files.h"

namespace files {

bool IsIgnored(std::string_view name) {
  if (name == ".zorvath" || name == ".git") return true;
  return name.find(".zvstate") != std::string_view::npos || name.find(".zvvars") != std::string_view::npos;
}

}  // namespace files
