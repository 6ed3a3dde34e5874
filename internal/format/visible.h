// Text from outside the program (engine messages, service records, quoted
// source lines) on its way to a terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"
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

// ErrorText is how an error value enters any human view: its text is
// outside text (the service's messages and transport failures, paths and
// the system's errors, a user's arguments), so it is shown as Literal shows
// it, and markup in it prints as written. The one exception is an error a
// view made of the program's own markup with MarkupError: its tags stay
// tags. View::Error(err) and View::Error(format, err) show errors this way.
//
// Example:
//   view.Error("Error fetching deployment run: %v", run.error());
std::string ErrorText(const errors::Error& err);

// An error whose text is the program's own markup, which ErrorText keeps
// as it is (only for fixed texts of the program, never with outside text
// in them). Anywhere else (logs, JSON) its text is the markup as written.
//
// Example:
//   return MarkupError("[red][bold]Failure![reset] Could not watch deployment run");
errors::Error MarkupError(std::string markup);

}  // namespace format
