// Diagnostics for people: one block per diagnostic on standard error, boxed
// and coloured, or plain under -no-color, quoting the source lines it
// points at.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/view.h"
#include "platform/strings/strings.h"
#include "zorvath/configs/configs.h"

namespace format {

// The box around a diagnostic's body: top, then each of lines (a range of
// string_views) behind prefix and a "\n", an empty line behind the prefix
// without its trailing blanks, then bottom. Which lines a body has is the
// caller's rule: strings::Lines for ours, every "\n"-separated piece for the
// service's.
template <class Range>
std::string frameLines(const Range& lines, std::string_view top, std::string_view prefix, std::string_view bottom) {
  std::string out(top);
  const std::string_view bare = strings::TrimRight(prefix, " \t");
  for (std::string_view line : lines) {
    if (line.empty()) {
      out += bare;
    } else {
      out += prefix;
      out += line;
    }
    out += '\n';
  }
  out += bottom;
  return out;
}

// The base of every human command view.
//
// Example:
//   format::humanView human{meta->View, files};
//   human.Diagnostics(diags);
//   // ╷
//   // │ Error: Unsupported argument
//   // │
//   // │   on main.zvcomponent.vexl line 12, in component "db":
//   // │   12:   sise = 3
//   // │
//   // │ An argument named "sise" is not expected here.
//   // ╵
struct humanView {
  std::shared_ptr<format::View> View;     // never null
  std::shared_ptr<configs::Files> files;  // null: no source is quoted

  // Every diagnostic in list order, each with one Error call of View: the
  // boxed layout, or the plain one when colour is off. Summaries, details
  // and quoted lines come from outside, so their control characters are
  // shown as escapes (VisibleText).
  void Diagnostics(const diagnostics::Diagnostics& diags) const;

  // The two layouts of one diagnostic, without the final line end that
  // Error adds. The boxed text has its frame markup expanded already.
  std::string diagnostic(const diagnostics::Diagnostic& diag) const;
  std::string plainDiagnostic(const diagnostics::Diagnostic& diag) const;
};

}  // namespace format
