/*
 * Parse cuts the text into an ordered list of literal and field pieces, and Execute joins them,
 * looking up each field in the data. Parsing stops at the first bad action. The line stored with
 * each field piece lets a later lookup failure point back into the source text.
 */
#include "platform/texttemplate/texttemplate.h"

#include <algorithm>

#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace texttemplate {

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The field name of an action's inside (".Name"), or "" when it is not one.
std::string_view fieldName(std::string_view inside) {
  inside = strings::Trim(inside, " \t\r\n");
  // The size test comes first because both [0] and [1] are read; it also turns away "{{}}" and
  // "{{.}}".
  if (inside.size() < 2 || inside[0] != '.' || !isLetter(inside[1])) return {};
  std::string_view name = inside.substr(1);
  // Digits are allowed after the first letter, but a second dot is not, so ".Stack.Name" is
  // refused.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return isLetter(c) || isDigit(c); })) return {};
  return name;
}

int linesIn(std::string_view s) { return int(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

errors::Result<Template> Parse(std::string name, std::string_view text) {
  Template t;
  t.name_ = std::move(name);
  int line = 1;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find(kOpen, at);
    const std::string_view literal = text.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at);
    if (!literal.empty()) t.pieces_.push_back({std::string(literal), false, 0});
    line += linesIn(literal);
    if (open == std::string_view::npos) break;
    const size_t start = open + kOpen.size();
    const size_t close = text.find(kClose, start);
    if (close == std::string_view::npos) return text::Errorf("template: %s:%d: unclosed action", t.name_, line);
    const std::string_view inside = text.substr(start, close - start);
    const std::string_view field = fieldName(inside);
    if (field.empty()) {
      return text::Errorf("template: %s:%d: unsupported action %q", t.name_, line,
                          std::string(kOpen) + std::string(inside) + std::string(kClose));
    }
    // Stores the line before newlines inside the braces are added, keeping it on the opening
    // braces.
    t.pieces_.push_back({std::string(field), true, line});
    line += linesIn(inside);
    at = close + kClose.size();
  }
  return t;
}

// Leaves the template unchanged, so it can run again with other data. A missing field returns the
// error and drops the text built so far.
errors::Result<std::string> Template::Execute(const Fields& data) const {
  std::string out;
  for (const auto& p : pieces_) {
    if (!p.field) {
      out += p.text;
      continue;
    }
    auto f = data.find(p.text);
    if (f == data.end()) return text::Errorf("template: %s:%d: no field %q in the data", name_, p.line, p.text);
    out += f->second;
  }
  return out;
}

}  // namespace texttemplate
