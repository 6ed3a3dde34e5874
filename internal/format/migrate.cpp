/*
 * Turns what the migrate commands report into lines on a shared View. The factories pick a JSON
 * class or a human one behind each interface. The human classes build strings with markup tags for
 * Output and pass names and paths through LiteralLine, so that brackets in them print as written.
 * The JSON classes send their events through emitEvent, which builds one map, encodes it with the
 * class's Encoder and writes either that line or a fallback error object. Diagnostics take a
 * separate path through humanView or jsonView. No class here counts or remembers earlier calls.
 */
#include "internal/format/migrate.h"

#include "internal/format/human.h"
#include "internal/format/json_error.h"
#include "internal/format/json_view.h"
#include "internal/format/visible.h"
#include "lib/zve/jsonapi/plain.h"
#include "platform/text/format.h"

namespace format {

namespace {

// One event of a migrate JSON view: the common keys at "info", "type", then
// the own keys (replacing a common key of the same name), written with
// OutputJSON. When it cannot be encoded, failedEncoding with the encoder's
// message is written instead.
void emitEvent(View& view, const timing::Clock& clock, Encoder encode, std::string_view failedEncoding,
               std::string_view type, std::string_view message, const JSONContext& own) {
  EventLine line(clock, "info", message, type);
  line.Merge(own);
  // The map is written in key order, not in the order the callers list their keys: "total" given
  // to a started event ends up between "@message" and "type".
  auto out = encode(ObjectOf(line.Keys()));
  if (!out.ok()) {
    // The encoder's message is escaped because it lands inside a quoted string of hand-written
    // JSON, where a bare quote would end that string early. Returning here also keeps the failed
    // result from being dereferenced below.
    view.OutputJSON(text::Sprintf(failedEncoding, JSONEscaped(out.error().Text())));
    return;
  }
  view.OutputJSON(*out);
}

// A record in its declaration order; the plain encoding of these records
// does not fail, and if it did the event's fallback text would be written.
template <class T>
errors::Result<json::Value> recordValue(const T& record) {
  // The value is nested under "summary" in an event, so an event line has sorted outer keys around
  // a record in declaration order. Callers must test the result before they dereference it.
  return jsonapi::ToJSON(record);
}

// Each fallback is a finished JSON object with a single %s for the error text, so writing it needs
// no encoder, which is the step that has just failed.
constexpr std::string_view kPrepareManifestFailed = "{\"error\": \"failed to marshal prepare-manifest event: %s\"}";
constexpr std::string_view kTranslateConfigFailed = "{\"error\": \"failed to marshal translate-config summary: %s\"}";
constexpr std::string_view kTranslateStateFailed = "{\"error\": \"failed to marshal translate-state event: %s\"}";

}  // namespace

// ---- diagnostics ----

void RenderMigrateWarning(std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
                          const timing::Clock& clock) {
  // The warning concerns the command as a whole, so it carries no source position. The last
  // argument fills the %s in the detail.
  auto warning = diagnostics::Sourcelessf(
      diagnostics::Warning, "Experimental migrate commands enabled",
      "The `zorvath stacks migrate` workflow is experimental and available only because `%s=true` is set. Command "
      "names, flags, and behavior may change while the migration workflow is still being developed.",
      "ZV_STACKS_MIGRATE_EXPERIMENTAL");
  // Wrapping the warning in a list of one lets it share the path of ordinary diagnostics, which
  // picks the form and the stream.
  RenderMigrateDiagnostics(std::move(view), std::move(files), json, diagnostics::Diagnostics().Append(warning), clock);
}

void RenderMigrateDiagnostics(std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
                              const diagnostics::Diagnostics& diags, const timing::Clock& clock) {
  if (json) {
    // The empty braces mean no extra keys on the lines. The view keeps only the clock's address,
    // which is fine because this temporary is gone before the call returns.
    jsonView{std::move(view), std::move(files), {}, &clock}.Diagnostics(diags);
  } else {
    humanView{std::move(view), std::move(files)}.Diagnostics(diags);
  }
}

void RenderDeploymentDiagnostics(std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
                                 std::string_view deployment, const diagnostics::Diagnostics& diags,
                                 const timing::Clock& clock) {
  // The human form has no place for the deployment's name, so it is dropped here and the output
  // equals that of RenderMigrateDiagnostics.
  if (!json) {
    RenderMigrateDiagnostics(std::move(view), std::move(files), false, diags, clock);
    return;
  }
  jsonView{std::move(view), std::move(files), {{"deployment", json::Value(deployment)}}, &clock}.Diagnostics(diags);
}

// ---- prepare-manifest ----

namespace {

// Shared by the human and JSON views so that their wording cannot drift apart. %q quotes the name
// and escapes quotes inside it: my "ws" becomes "my \"ws\"". The result may still hold brackets
// from the name, so a human caller has to pass it through LiteralLine.
std::string verifiedText(std::string_view name, std::string_view id) {
  return text::Sprintf("Workspace %q (%s) verified", name, id);
}

std::string downloadedText(std::string_view name, std::string_view id) {
  return text::Sprintf("State downloaded for workspace %q (%s)", name, id);
}

}  // namespace

void humanPrepareManifestView::StateDownloaded(std::string_view workspaceName, std::string_view workspaceID,
                                               std::string_view) {
  // The finished sentence has no markup of its own, so all of it can be made literal at once.
  view->Output(LiteralLine(downloadedText(workspaceName, workspaceID)));
}

void humanPrepareManifestView::Success(std::string_view manifestPath) {
  // Only the path is made literal here; wrapping the whole line would print the colour tags as
  // text.
  view->Output(text::Sprintf("[green][bold]✓ Manifest written to %s[reset]", LiteralLine(manifestPath)));
}

void humanPrepareManifestView::WorkspaceVerified(std::string_view workspaceName, std::string_view workspaceID) {
  view->Output(LiteralLine(verifiedText(workspaceName, workspaceID)));
}

void jsonPrepareManifestView::StateDownloaded(std::string_view workspaceName, std::string_view workspaceID,
                                              std::string_view statePath) {
  // The message leaves the path out, as in the human form, but a reader of the JSON finds it under
  // "state_path".
  emitEvent(*view, *clock, encode, kPrepareManifestFailed, "prepare_manifest_state_downloaded",
            downloadedText(workspaceName, workspaceID),
            {{"workspace_name", json::Value(workspaceName)},
             {"workspace_id", json::Value(workspaceID)},
             {"state_path", json::Value(statePath)}});
}

void jsonPrepareManifestView::Success(std::string_view manifestPath) {
  emitEvent(*view, *clock, encode, kPrepareManifestFailed, "prepare_manifest_success",
            text::Sprintf("Manifest written to %s", manifestPath), {{"manifest_path", json::Value(manifestPath)}});
}

void jsonPrepareManifestView::WorkspaceVerified(std::string_view workspaceName, std::string_view workspaceID) {
  emitEvent(*view, *clock, encode, kPrepareManifestFailed, "prepare_manifest_workspace_verified",
            verifiedText(workspaceName, workspaceID),
            {{"workspace_name", json::Value(workspaceName)}, {"workspace_id", json::Value(workspaceID)}});
}

// Ownership of the view pointer moves into whichever class is built. The JSON class starts with
// the system clock and the standard Encode; both are public fields of the struct, not reachable
// through the returned interface.
std::unique_ptr<PrepareManifestView> NewPrepareManifestView(bool json, std::shared_ptr<View> view) {
  if (json) return std::make_unique<jsonPrepareManifestView>(std::move(view));
  return std::make_unique<humanPrepareManifestView>(std::move(view));
}

// ---- translate-config ----

void humanTranslateConfigView::Success(const TranslateConfigSummary& summary) {
  // Output ends the line itself, so the line break inside the text adds an empty line after the
  // heading.
  view->Output("[green][bold]✓ Configuration translated successfully[reset]\n");
  view->Output(text::Sprintf("  Output:      %s", LiteralLine(summary.OutputDir)));
  view->Output(text::Sprintf("  Component:   %s", LiteralLine(summary.ComponentFile)));
  view->Output(text::Sprintf("  Deployments: %s (%d deployment(s))", LiteralLine(summary.DeploymentFile),
                             summary.DeploymentCount));
  view->Output("");
  if (summary.Guidance.empty()) {
    view->Output("  No manual follow-up required.");
    return;
  }
  view->Output("[bold]Action required[reset] — the generated files include guidance comments:");
  std::string_view file;  // the first entry's file differs from the empty text
  for (const auto& entry : summary.Guidance) {
    // A header is written whenever the file changes from the entry before, so entries must arrive
    // grouped by file. Files d, d, c give two headers; d, c, d would give three, with d shown
    // twice.
    if (entry.File != file) {
      view->Output("");
      view->Output(text::Sprintf("  [bold]%s[reset]", LiteralLine(entry.File)));
      // This is a view of the entry's text in summary, not a copy, which is why the loop takes
      // entries by reference.
      file = entry.File;
    }
    view->Output(text::Sprintf("    • %s (%d)", LiteralLine(entry.Subject), entry.Count));
  }
}

void jsonTranslateConfigView::Success(const TranslateConfigSummary& summary) {
  // Converting the record can fail separately from encoding the event, so it is checked first;
  // either way exactly one line is written.
  auto record = recordValue(summary);
  if (!record.ok()) {
    view->OutputJSON(text::Sprintf(kTranslateConfigFailed, record.error()));
    return;
  }
  emitEvent(*view, *clock, encode, kTranslateConfigFailed, "translate_config_success",
            "Configuration translated successfully", {{"summary", *record}});
}

std::unique_ptr<TranslateConfigView> NewTranslateConfigView(bool json, std::shared_ptr<View> view) {
  if (json) return std::make_unique<jsonTranslateConfigView>(std::move(view));
  return std::make_unique<humanTranslateConfigView>(std::move(view));
}

// ---- translate-state ----

void humanSingleProgress::DeploymentCompleted(std::string_view, const translatestate::StateSummary& summary) {
  // The name is ignored, since a run over one state file has nothing to tell apart.
  view->Output("[green][bold]✓ State translated successfully[reset]\n");
  view->Output(text::Sprintf("  Output:     %s", LiteralLine(summary.OutputPath)));
  view->Output(text::Sprintf("  Components: %d", summary.ComponentInstanceCount));
  view->Output(text::Sprintf("  Resources:  %d", summary.ResourceInstanceCount));
  view->Output(text::Sprintf("  Outputs:    %d", summary.OutputValueCount));
}

void humanManifestProgress::DeploymentCompleted(std::string_view name, const translatestate::StateSummary& summary) {
  // Name and path are made literal one by one, because the tags between them must still take
  // effect.
  view->Output(text::Sprintf("  [green][bold]✓ %s[reset] — %d components, %d resources, %d outputs → %s",
                             LiteralLine(name), summary.ComponentInstanceCount, summary.ResourceInstanceCount,
                             summary.OutputValueCount, LiteralLine(summary.OutputPath)));
}

void humanManifestProgress::DeploymentFailed(std::string_view name) {
  view->Output(text::Sprintf("  [red][bold]✗ %s[reset]", LiteralLine(name)));
}

void humanManifestProgress::DeploymentStarted(std::string_view name) {
  view->Output(text::Sprintf("  [bold]⟶ %s[reset]", LiteralLine(name)));
}

void humanManifestProgress::Started(int64_t deployments) {
  // The line breaks at both ends set the heading off with an empty line above and below.
  view->Output(text::Sprintf("\n[bold]Translating state for %d deployment(s)...[reset]\n", deployments));
}

void humanManifestProgress::Summary(int64_t succeeded, int64_t failed) {
  // The total is worked out from the two arguments, not from the number given to Started. With 3
  // and 0 the line says all 3 were translated; with 2 and 1 it says 2 of 3, 1 failed.
  if (failed < 1) {
    view->Output(text::Sprintf("\n[green][bold]All %d deployment(s) translated successfully.[reset]", succeeded));
    return;
  }
  view->Output(text::Sprintf("\n[bold]Translated %d of %d deployment(s). %d failed.[reset]", succeeded,
                             succeeded + failed, failed));
}

void jsonProgress::DeploymentCompleted(std::string_view name, const translatestate::StateSummary& summary) {
  // As in translate-config, a record that cannot be converted is reported in place of the event,
  // and no second line follows.
  auto record = recordValue(summary);
  if (!record.ok()) {
    view->OutputJSON(text::Sprintf(kTranslateStateFailed, record.error()));
    return;
  }
  emitEvent(*view, *clock, encode, kTranslateStateFailed, "translate_state_deployment_completed",
            text::Sprintf("Translated %s", name), {{"deployment", json::Value(name)}, {"summary", *record}});
}

void jsonProgress::DeploymentFailed(std::string_view name) {
  emitEvent(*view, *clock, encode, kTranslateStateFailed, "translate_state_deployment_failed",
            text::Sprintf("Failed to translate %s", name), {{"deployment", json::Value(name)}});
}

void jsonProgress::DeploymentStarted(std::string_view name) {
  emitEvent(*view, *clock, encode, kTranslateStateFailed, "translate_state_deployment_started",
            text::Sprintf("Translating %s", name), {{"deployment", json::Value(name)}});
}

void jsonProgress::Started(int64_t deployments) {
  // int64_t is long on some platforms and long long on others; the cast hands json::Value the same
  // type on both.
  emitEvent(*view, *clock, encode, kTranslateStateFailed, "translate_state_started",
            text::Sprintf("Translating state for %d deployment(s)", deployments),
            {{"total", json::Value(static_cast<long long>(deployments))}});
}

void jsonProgress::Summary(int64_t succeeded, int64_t failed) {
  // The message names only the successes, so a consumer has to read "failed" to learn whether
  // anything went wrong.
  emitEvent(*view, *clock, encode, kTranslateStateFailed, "translate_state_summary",
            text::Sprintf("Translated %d deployment(s)", succeeded),
            {{"succeeded", json::Value(static_cast<long long>(succeeded))},
             {"failed", json::Value(static_cast<long long>(failed))}});
}

std::unique_ptr<TranslateStateProgress> NewTranslateStateProgress(std::shared_ptr<View> view, bool json,
                                                                  bool manifestMode) {
  // JSON is tested first, so manifestMode makes no difference with it: single runs and manifest
  // runs emit the same events.
  if (json) return std::make_unique<jsonProgress>(std::move(view));
  if (manifestMode) return std::make_unique<humanManifestProgress>(std::move(view));
  return std::make_unique<humanSingleProgress>(std::move(view));
}

}  // namespace format
