/*
 * Sends a finished document or a run's diagnostics to the base view, and turns missing service
 * data into JSON null. An encoding failure comes back to the caller as an error, while diagnostics
 * are written at once with no result.
 */
#include "internal/format/paged.h"

namespace format {

errors::Error writeDocument(View& view, Encoder encode, const json::Value& doc, std::string_view marshalFailure) {
  auto text = encode(doc);
  // Returns before OutputJSON, so a document that fails to encode leaves nothing on the output.
  if (!text.ok()) return errors::New(JSONErrorText(std::string(marshalFailure) + text.error().Text()));
  view.OutputJSON(*text);
  return nullptr;
}

json::Value arrayOrNull(json::Value::Array items) { return items.empty() ? json::Value() : json::Value(std::move(items)); }

void renderDiags(const humanView& base, const diagnostics::Diagnostics& diags, std::string_view failureLine,
                 bool toOutput) {
  base.Diagnostics(diags);
  // Warnings alone end here, without the failure line.
  if (!diags.HasErrors()) return;
  if (toOutput) {
    base.View->Output(failureLine);
  } else {
    base.View->Error(failureLine);
  }
}

void renderDiags(const jsonView& base, const diagnostics::Diagnostics& diags, std::string_view failureObject) {
  base.Diagnostics(diags);
  if (diags.HasErrors()) base.View->ErrorJSON(failureObject);
}

json::Value diagnosticsCount(const client::DiagnosticsSummary* summary, bool unavailable) {
  if (unavailable) return json::Value();
  return json::Value(summary != nullptr ? summary->TotalCount : 0);
}

json::Value groupStatus(const client::DeploymentGroup& g) {
  // dynamic_cast on a null pointer gives null, so an absent status and one of another kind both
  // end as JSON null.
  const auto* s = dynamic_cast<const client::DeploymentGroupStatus*>(g.Status.get());
  // A group the service sent without a status holds an empty one.
  return s != nullptr && !s->Value.empty() ? json::Value(s->Value) : json::Value();
}

}  // namespace format
