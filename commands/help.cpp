#include "commands/help.h"

#include "platform/unicode/utf8.h"

namespace commands {

std::string trimSpace(std::string_view s) { return std::string(unicode::TrimASCIISpace(s)); }

std::string helpText(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (auto p : parts) all.append(p);
  return trimSpace(all);
}

}  // namespace commands
