#include "commands/help.h"

namespace commands {

std::string trimSpace(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string helpText(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (auto p : parts) all.append(p);
  return trimSpace(all);
}

}  // namespace commands
