// Bracketed colour markup: "[red]Error[reset]" becomes terminal escape
// sequences, or plain text when colour is off.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace markup {

// Tag name -> the SGR code placed between ESC "[" and "m".
using ColorTable = std::map<std::string, std::string, std::less<>>;

// The default table: foreground, bright foreground, background ("_red_"),
// bright background and the attributes (bold, dim, underline, blink_slow,
// blink_fast, invert, hidden, reset, reset_bold).
const ColorTable& DefaultColors();

struct Colorize {
  ColorTable Colors = DefaultColors();
  // Tags are removed instead of expanded.
  bool Disable = false;
  // An expanded text that had any tag ends with a reset sequence.
  bool Reset = false;

  // Expands every tag: "[", one or more letters, digits, "_" or "-", and
  // "]". A tag whose name is in the table (the lookup is case-sensitive)
  // becomes its escape sequence, or nothing when disabled; any other
  // bracketed text stays as it is.
  std::string Color(std::string_view text) const;
};

}  // namespace markup
