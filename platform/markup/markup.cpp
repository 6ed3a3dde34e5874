/*
 * Expands bracketed tags in one left-to-right pass, copying the text between tags in runs and
 * looking each name up in a colour table. Escape puts a mark after every "[" so that Color finds
 * no tag name there, and Unescape drops the marks, so it has to run after the last Color call.
 */
#include "platform/markup/markup.h"

namespace markup {

const ColorTable& DefaultColors() {
  // Built on the first call and then shared; each Colorize starts with its own copy, so changing
  // its Colors does not alter this table.
  static const ColorTable table = {
      {"default", "39"},        {"black", "30"},         {"red", "31"},
      {"green", "32"},          {"yellow", "33"},        {"blue", "34"},
      {"magenta", "35"},        {"cyan", "36"},          {"light_gray", "37"},
      {"dark_gray", "90"},      {"light_red", "91"},     {"light_green", "92"},
      {"light_yellow", "93"},   {"light_blue", "94"},    {"light_magenta", "95"},
      {"light_cyan", "96"},     {"white", "97"},         {"_default_", "49"},
      {"_black_", "40"},        {"_red_", "41"},         {"_green_", "42"},
      {"_yellow_", "43"},       {"_blue_", "44"},        {"_magenta_", "45"},
      {"_cyan_", "46"},         {"_light_gray_", "47"},  {"_dark_gray_", "100"},
      {"_light_red_", "101"},   {"_light_green_", "102"}, {"_light_yellow_", "103"},
      {"_light_blue_", "104"},  {"_light_magenta_", "105"}, {"_light_cyan_", "106"},
      {"_white_", "107"},       {"bold", "1"},           {"dim", "2"},
      {"underline", "4"},       {"blink_slow", "5"},     {"blink_fast", "6"},
      {"invert", "7"},          {"hidden", "8"},         {"reset", "0"},
      {"reset_bold", "21"},
  };
  return table;
}

namespace {

bool isTagChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string Colorize::Color(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  bool anyTag = false;
  size_t copied = 0;  // text before this offset is in out
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && isTagChar(text[j])) ++j;
    // Rejects an empty name, a text that ends too soon and a name cut off by another character. An
    // escaped "[" fails as an empty name, since the mark is no tag character.
    if (j == i + 1 || j >= text.size() || text[j] != ']') {
      // Not a tag; a tag may still start at the next bracket.
      ++i;
      continue;
    }
    // Set before the lookup, so a well-formed tag with an unknown name also brings on the final
    // reset.
    anyTag = true;
    out.append(text.substr(copied, i - copied));
    std::string_view name = text.substr(i + 1, j - i - 1);
    if (auto it = Colors.find(name); it != Colors.end()) {
      if (!Disable) out.append("\x1b[").append(it->second).append("m");
    } else {
      out.append(text.substr(i, j + 1 - i));
    }
    i = j + 1;
    // The tag is already dealt with, so the next run starts after its bracket.
    copied = i;
  }
  if (!anyTag) return std::string(text);
  out.append(text.substr(copied));
  if (Reset && !Disable) out.append("\x1b[0m");
  return out;
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // The bracket itself stays: "[red]" becomes "[", the mark, then "red]".
    if (c == '[') out += kEscapeMark;
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != kEscapeMark) out += c;
  }
  return out;
}

}  // namespace markup
