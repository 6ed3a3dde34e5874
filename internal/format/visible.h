// Text from outside the program (engine messages, service records, quoted
// source lines) on its way to a terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/markup/markup.h"

namespace format {

// VisibleText returns s with every control character that could drive the
// terminal written as a visible escape instead: C0 controls other than tab
// and line feed, DEL, and the C1 controls (the code points U+0080..U+009F)
// become
// "\xNN" with two lower-case hex digits. A carriage return directly before
// a line feed is dropped, so CRLF text reads as LF text. Everything else,
// invalid UTF-8 included, is kept byte for byte. Colour markup ("[red]") is
// not touched: callers that place outside text in markup decide about it.
//
// Example:
//   view.Output("Error: " + format::VisibleText(diag.Summary));
std::string VisibleText(std::string_view s);

// VisibleLine is VisibleText for text that must stay on one line (a table
// cell, a watch line, a one-line field): line feeds and tabs are written as
// "\x0a" and "\x09" too, and a carriage return before a line feed is kept
// visible as "\x0d".
std::string VisibleLine(std::string_view s);

// Literal is how outside text enters any human view: VisibleText, then the
// colour markup escaped (markup::Escape), so that "[red]bob" prints as
// [red]bob under every expansion and -no-color alike, while the program's
// own tags around it keep working. View::Output, View::Error and the live
// frames remove the escape marks after the last expansion; widths skip them.
//
// Example:
//   view.Output("[bold]Name:[reset] " + format::Literal(group.Name));
std::string Literal(std::string_view s);
// Literal for one-line places: VisibleLine, then the markup escaped.
std::string LiteralLine(std::string_view s);

}  // namespace format
