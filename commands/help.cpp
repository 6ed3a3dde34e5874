/*
 * Joins help fragments in order and trims whitespace only at the outer ends.
 */
#include "commands/help.h"

#include "platform/strings/strings.h"

namespace commands {

std::string helpText(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (auto p : parts) all.append(p);
  return std::string(strings::TrimSpace(all));
}

}  // namespace commands
