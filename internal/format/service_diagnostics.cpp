/*
 * Turns the diagnostics of the hosted service into boxed text, plain text or one JSON document.
 * NewDiagnosticsView picks the view, and its Render does the work. The human path shares
 * severityWord, serviceBody and trimmedDetail between both forms and makes one Output call per
 * diagnostic. The JSON path gathers an object for each diagnostic and writes only after the whole
 * document has been encoded. Service texts pass through Literal or LiteralLine on the human path
 * only; JSON receives them as they came.
 */
#include "internal/format/service_diagnostics.h"

#include "internal/format/event.h"
#include "internal/format/human.h"
#include "internal/format/json_error.h"
#include "internal/format/snippet.h"
#include "internal/format/visible.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"
#include "platform/unicode/case.h"
#include "platform/unicode/utf8.h"

namespace format {

namespace {

// The severity word as both forms read it: trimmed and in lower case, the
// empty word standing for an error.
std::string severityWord(std::string_view severity) {
  // Trimming comes before the empty check, so a severity of only spaces also counts as an error.
  std::string word = unicode::ToLower(unicode::TrimSpace(severity));
  return word.empty() ? "error" : word;
}

// The range line, the numbered code and the detail: what both forms show
// below their header and summary.
std::string serviceBody(const client::ConfigurationDiagnostic& diag) {
  std::string out;
  const auto& snip = diag.Snippet;
  if (diag.Range) {
    out += text::Sprintf("  on %s line %d", Literal(diag.Range->Filename), diag.Range->Start.Line);
    // The context is shown only as part of the range line; without a range it is left out, though
    // the code below still appears.
    if (snip && snip->Context) out += text::Sprintf(", in %s", LiteralLine(*snip->Context));
    out += ":\n";
  }
  if (snip) {
    // Numbering starts at the snippet's own first line, which need not be the line named in the
    // range.
    out += NumberedLines(Literal(snip->Code), snip->StartLine);
    out += "\n";
  }
  return out;
}

std::string trimmedDetail(const client::ConfigurationDiagnostic& diag) {
  // A detail of only white space becomes empty, which lets the boxed form leave its line out.
  return Literal(unicode::TrimSpace(diag.Detail));
}

json::Value positionObject(const client::ConfigurationDiagnosticPosition& p) {
  return ObjectOf({{"column", json::Value(static_cast<long long>(p.Column))},
                   {"line", json::Value(static_cast<long long>(p.Line))}});
}

json::Value diagnosticObject(const client::ConfigurationDiagnostic& diag) {
  JSONContext d{
      {"severity", json::Value(severityWord(diag.Severity))},
      {"summary", json::Value(diag.Summary)},
      {"detail", json::Value(diag.Detail)},
  };
  if (const auto& r = diag.Range) {
    JSONContext range{{"filename", json::Value(r->Filename)}, {"start", positionObject(r->Start)}};
    if (r->End.Line > 0 || r->End.Column > 0) range["end"] = positionObject(r->End);
    d["range"] = ObjectOf(range);
  }
  if (const auto& s = diag.Snippet) {
    // The snippet's start line is not part of the document.
    JSONContext snippet{{"code", json::Value(s->Code)}};
    if (s->Context) snippet["context"] = json::Value(*s->Context);
    d["snippet"] = ObjectOf(snippet);
  }
  return ObjectOf(d);
}

}  // namespace

std::string renderHumanDiagnostic(const client::ConfigurationDiagnostic& diag, bool colourDisabled) {
  const bool warning = severityWord(diag.Severity) == "warning";
  return colourDisabled ? renderHumanDiagnosticPlain(diag, warning) : renderHumanDiagnosticColor(diag, warning);
}

std::string renderHumanDiagnosticPlain(const client::ConfigurationDiagnostic& diag, bool warning) {
  // The leading line break sets each diagnostic apart from the output before it.
  std::string out = warning ? "\nWarning: " : "\nError: ";
  out += Literal(diag.Summary) + "\n\n";
  out += serviceBody(diag);
  out += trimmedDetail(diag);
  return out;
}

std::string renderHumanDiagnosticColor(const client::ConfigurationDiagnostic& diag, bool warning) {
  const std::string_view colour = warning ? "[yellow]" : "[red]";
  // These are still markup tags, not escape sequences; Output expands them later.
  const std::string top = text::Sprintf("%s╷[reset]\n", colour);
  const std::string prefix = text::Sprintf("%s│[reset] ", colour);
  const std::string bottom = text::Sprintf("%s╵[reset]", colour);

  std::string body = warning ? "[yellow][bold]Warning: [reset]" : "[red][bold]Error: [reset]";
  body += text::Sprintf("[bold]%s[reset]\n\n", Literal(diag.Summary));
  body += serviceBody(diag);
  // The line break is added only to a real detail. Without one, the body already ends in a line
  // break from the code, the range line or the summary. A summary X with detail Y splits into four
  // pieces: the header, an empty one, Y and an empty one.
  if (std::string detail = trimmedDetail(diag); !detail.empty()) body += detail + "\n";

  // Every "\n" ends a piece, so a final one leaves a last, empty piece.
  return frameLines(strings::Split(body, '\n'), top, prefix, bottom);
}

errors::Error humanDiagnosticsView::Diags(const diagnostics::Diagnostics& diags) {
  view.Diagnostics(diags);
  return nullptr;
}

errors::Error humanDiagnosticsView::Render(const std::vector<client::ConfigurationDiagnostic>& diags) {
  if (diags.empty()) {
    view.View->Output("No diagnostics found.");
    return nullptr;
  }
  // Read once, so the whole list is drawn in the same form.
  const bool plain = view.View->Colorizer().Disable;
  for (const auto& d : diags) view.View->Output(renderHumanDiagnostic(d, plain));
  return nullptr;
}

errors::Error jsonDiagnosticsView::Diags(const diagnostics::Diagnostics& diags) {
  view.Diagnostics(diags);
  return nullptr;
}

errors::Error jsonDiagnosticsView::Render(const std::vector<client::ConfigurationDiagnostic>& diags) {
  json::Value::Array list;
  list.reserve(diags.size());
  for (const auto& d : diags) list.push_back(diagnosticObject(d));
  // An empty list still yields a document, with an empty "diagnostics" array, where the human view
  // prints a sentence.
  JSONContext doc{{"format_version", json::Value(kFormatVersion)}, {"diagnostics", json::Value(std::move(list))}};
  if (!configurationID.empty()) doc["configuration_id"] = json::Value(configurationID);
  if (!stepID.empty()) doc["deployment_step_id"] = json::Value(stepID);
  // Calls the member, which may have been replaced, rather than Encode directly. Nothing has been
  // written at this point, so a failure leaves no partial document.
  auto out = encode(ObjectOf(doc));
  if (!out.ok()) {
    return errors::New(JSONErrorText("failed to marshal diagnostics: " + out.error().Text()));
  }
  view.View->OutputJSON(*out);
  return nullptr;
}

std::unique_ptr<DiagnosticsView> NewDiagnosticsView(context::Context ctx, std::shared_ptr<View> view,
                                                    std::shared_ptr<configs::Files> files, bool json,
                                                    std::string configurationID, std::string stepID) {
  if (json) {
    return std::make_unique<jsonDiagnosticsView>(jsonView{std::move(view), std::move(files)}, std::move(ctx),
                                                 std::move(configurationID), std::move(stepID));
  }
  // The human view has no place for the two identifiers, so they are dropped here.
  return std::make_unique<humanDiagnosticsView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

}  // namespace format
