// Diagnostics for machines: one JSON line per diagnostic on standard
// output.
#pragma once

#include <memory>
#include <string>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/event.h"
#include "internal/format/view.h"
#include "platform/timing/timing.h"
#include "zorvath/configs/configs.h"

namespace format {

// The base of every JSON command view.
//
// Example:
//   format::jsonView base{meta->View, files};
//   base.WithContext({{"format_version", json::Value("1.0")}}).Diagnostics(diags);
//   // {"@level":"error","@message":"Error: Unsupported argument","@module":"zorvath.stacks.ui",
//   //  "@timestamp":"2026-03-04T09:05:00.12Z","diagnostic":{"detail":"...","range":{...},
//   //  "severity":"error","snippet":{...},"summary":"Unsupported argument"},"format_version":"1.0"}
struct jsonView {
  std::shared_ptr<format::View> View;     // never null
  std::shared_ptr<configs::Files> files;  // null: no snippets
  // Added to every diagnostic line; an entry replaces a common key of the
  // same name.
  JSONContext context{};
  // The time of "@timestamp"; never null. Tests hand in a fake clock.
  const timing::Clock* clock = &timing::SystemClock();

  // Every diagnostic in list order, each as one OutputJSON line.
  void Diagnostics(const diagnostics::Diagnostics& diags) const;

  // The line of one diagnostic: the common keys with "@level" "error",
  // "warning" or (any other severity) "info", "diagnostic" {"detail" with
  // its line feeds removed, "range" when there is a subject, "severity",
  // "snippet" when the source can be quoted, "summary"}, and the context.
  // When it cannot be encoded, {"error": "Failed to marshal diagnostic: ..."}.
  std::string formatDiagnosticAsJSON(const diagnostics::Diagnostic& diag) const;

  // The same view with ctx as its whole context.
  jsonView WithContext(JSONContext ctx) const;
};

}  // namespace format
