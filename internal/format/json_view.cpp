/*
 * Turns each diagnostic into one encoded line and hands it to View. A line is assembled from the
 * inside out: the diagnostic's own fields first, then the common keys around them, then the view's
 * context over both. No method changes the view it is called on, so one base view can give rise to
 * several with different contexts.
 */
#include "internal/format/json_view.h"

#include <algorithm>

#include "internal/format/json_error.h"
#include "internal/format/snippet.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace format {

namespace {

json::Value posObject(const vexl::Pos& p) {
  return json::SortedObject(
      {{"byte", json::Value(p.Byte)}, {"column", json::Value(p.Column)}, {"line", json::Value(p.Line)}});
}

// Erases the line feed and puts nothing in its place, so "one", a line feed and "two" become
// "onetwo".
std::string withoutLineFeeds(std::string s) {
  std::erase(s, '\n');
  return s;
}

}  // namespace

void jsonView::Diagnostics(const diagnostics::Diagnostics& diags) const {
  for (const auto& d : diags) View->OutputJSON(formatDiagnosticAsJSON(*d));
}

std::string jsonView::formatDiagnosticAsJSON(const diagnostics::Diagnostic& diag) const {
  const diagnostics::Severity sev = diag.Severity();
  std::string summary = diag.Summary();

  JSONContext d{
      {"severity", json::Value(strings::ToLowerASCII(diagnostics::String(sev)))},
      {"summary", json::Value(summary)},
      {"detail", json::Value(withoutLineFeeds(diag.Detail()))},
  };
  if (auto subject = diag.Subject()) {
    d["range"] = json::SortedObject({{"filename", json::Value(subject->Filename.str())},
                                     {"start", posObject(subject->Start)},
                                     {"end", posObject(subject->End)}});
    // The snippet sits inside the subject branch, so a diagnostic without a subject has neither
    // key; with no source to quote, the range stands alone.
    if (auto snip = Snippet(diag, files.get())) {
      json::Value::Object s{
          {"code", json::Value(snip->Code)},
          {"start_line", json::Value(snip->StartLine)},
          {"highlight_start_offset", json::Value(snip->HighlightStartOffset)},
          {"highlight_end_offset", json::Value(snip->HighlightEndOffset)},
          {"values", json::Value::MakeArray()},
      };
      if (snip->Context) s.emplace_back("context", json::Value(*snip->Context));
      d["snippet"] = json::SortedObject(std::move(s));
    }
  }

  const bool isError = sev == diagnostics::Error, isWarning = sev == diagnostics::Warning;
  const std::string level = isError ? "error" : isWarning ? "warning" : "info";
  const std::string message = isError ? "Error" : isWarning ? "Warning" : "Info";
  JSONContext line = CommonKeys(*clock, level, message + ": " + summary);
  line["diagnostic"] = ObjectOf(d);
  // Runs last, so a context entry named "diagnostic" would replace the whole object set just
  // above.
  for (const auto& [k, v] : context) line.insert_or_assign(k, v);

  auto out = MarshalLine(ObjectOf(line));
  // The literal already holds the quotes, so the error text goes in without a pair of its own.
  if (!out.ok()) return text::Sprintf("{\"error\": \"Failed to marshal diagnostic: %s\"}", JSONEscaped(out.error().Text()));
  return *out;
}

jsonView jsonView::WithContext(JSONContext ctx) const {
  jsonView v = *this;
  v.context = std::move(ctx);
  return v;
}

}  // namespace format
