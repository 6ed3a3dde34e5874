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

// ---- text that must print as it is written ----
//
// Escape marks every "[" of a text so that no expansion (however many
// times the text is expanded, inside a larger markup text or alone) takes a
// bracketed word in it for a tag; Unescape removes the marks once the text
// is expanded for the last time, just before it is written. Between the two
// the marks are one control byte each (kEscapeMark), which width counting
// skips.
//
// The input of Escape holds no control bytes of its own (outside text is
// made visible first), so Unescape removes only the marks Escape made.
//
// Example:
//   std::string line = "[bold]Name:[reset] " + markup::Escape(name);
//   write(markup::Unescape(colorize.Color(line)));  // a name "[red]bob" prints as [red]bob
inline constexpr char kEscapeMark = '\x1a';
std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);

}  // namespace markup
