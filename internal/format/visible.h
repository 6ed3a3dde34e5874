// Text from outside the program (engine messages, service records, quoted
// source lines) on its way to a terminal.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace format
