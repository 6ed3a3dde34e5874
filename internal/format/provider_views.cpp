/*
 * Reports provider locking and fetching as text lines or JSON event lines, then closes a run with
 * its diagnostics and a verdict. The human and JSON views build their per-provider sentences with
 * the same two functions, so the wording can't drift between them. JSON events all end in
 * writeEventLine; those of providers-lock pass through emit first, which adds the view's context.
 * The views keep no record of earlier calls, so the verdict depends only on the diagnostics handed
 * to Summary.
 */
#include "internal/format/provider_views.h"

#include "internal/format/json_error.h"
#include "platform/json/json.h"
#include "platform/text/format.h"

namespace format {

namespace {

// The three booleans of a JSON verdict.
struct verdict {
  bool hasErrors = false;
  bool hasWarnings = false;  // diagnostics, none of them an error
  // Derived from hasErrors rather than stored, so the two can't contradict each other.
  bool success() const { return !hasErrors; }
};

verdict verdictOf(const diagnostics::Diagnostics& diags) {
  verdict v;
  v.hasErrors = diags.HasErrors();
  // Errors hide warnings: one warning gives hasWarnings true, but a warning together with an error
  // gives hasErrors true and hasWarnings false.
  v.hasWarnings = !diags.empty() && !v.hasErrors;
  return v;
}

json::Value verdictObject(const verdict& v) {
  return json::SortedObject({{"has_errors", json::Value(v.hasErrors)},
                             {"has_warnings", json::Value(v.hasWarnings)},
                             {"success", json::Value(v.success())}});
}

// Writes line, or the error object naming eventName.
void writeEventLine(View& out, const EventLine& line, std::string_view eventName) {
  auto text = line.Marshal();
  if (!text.ok()) {
    // The encoder's error is escaped because it is spliced into a hand-written JSON string.
    // eventName goes in as it is, so it must be plain text without quotes or backslashes, as the
    // literals passed here are.
    out.ErrorJSON(text::Sprintf("{\"error\": \"Failed to marshal %s: %s\"}", eventName, JSONEscaped(text.error().Text())));
    return;
  }
  out.OutputJSON(*text);
}

}  // namespace

std::string providerLockText(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  // A null entry is the only sign that a provider is new; %q puts the quotes around the address
  // and the version.
  if (entry == nullptr) return text::Sprintf("Provider %q is new and will be locked.", addr.ForDisplay());
  return text::Sprintf("Provider %q already locked at %q.", addr.ForDisplay(), entry->Version.String());
}

std::string fetchingProviderText(const zvaddr::Provider& addr, const providers::ProviderHashes& entry) {
  return text::Sprintf("Downloading %q@%q....", addr.ForDisplay(), entry.Version.String());
}

// ---- init ----

void humanInitView::FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  // Dereferences entry, so this call requires one, unlike ProviderLock, where null has a meaning.
  view.View->Output(fetchingProviderText(addr, *entry));
}

void humanInitView::ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  view.View->Output(providerLockText(addr, entry));
}

void humanInitView::Summary(const diagnostics::Diagnostics& diags) {
  // The diagnostics come first so that the verdict closes the run. The verdict goes to standard
  // output even when it is a failure.
  view.Diagnostics(diags);
  if (diags.HasErrors()) {
    view.View->Output("[red][bold]Failure![reset] Could not initialize configuration.");
  } else {
    // Warnings don't change this line; only the JSON view of init words them separately.
    view.View->Output(
        "[green][bold]Success![reset] Configuration has been initialized and more commands can now be executed.");
  }
}

void jsonInitView::FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  // Goes straight to writeEventLine without merging view.context, which keeps init's events free
  // of context keys.
  writeEventLine(*view.View, EventLine(*view.clock, "info", fetchingProviderText(addr, *entry), "provider_fetch_event"),
            "fetch event");
}

void jsonInitView::ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  writeEventLine(*view.View, EventLine(*view.clock, "info", providerLockText(addr, entry), "provider_lock_event"),
            "lock event");
}

void jsonInitView::Summary(const diagnostics::Diagnostics& diags) {
  view.Diagnostics(diags);
  const verdict v = verdictOf(diags);
  // hasWarnings already implies no errors, so the three messages exclude one another.
  std::string message = v.hasErrors ? "Failure! Could not initialize configuration."
                        : v.hasWarnings
                            ? "Success with warnings! Configuration has been initialized with warnings."
                            : "Success! Configuration has been initialized and more commands can now be executed.";
  // The level stays "info" even for a failure; readers tell the outcome from the "initialization"
  // object.
  writeEventLine(*view.View,
            EventLine(*view.clock, "info", message, "initialization_summary").Set("initialization", verdictObject(v)),
            "summary");
}

// ---- providers-lock ----

void humanProvidersLockView::FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  view.View->Output(fetchingProviderText(addr, *entry));
}

void humanProvidersLockView::ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  view.View->Output(providerLockText(addr, entry));
}

void humanProvidersLockView::Summary(const diagnostics::Diagnostics& diags) {
  view.Diagnostics(diags);
  if (diags.HasErrors()) {
    // The lock file is named in the verdict text itself, so renaming it means changing the human
    // and JSON messages together.
    view.View->Output("[red][bold]Failure![reset] .zorvath.lock.vexl could not be created and/or updated.");
  } else if (!diags.empty()) {
    // Reached only when HasErrors is false, so diagnostics present here are all below error level.
    view.View->Output(
        "[green][bold]Success![reset] .zorvath.lock.vexl has been created and/or updated.\n\nSome warnings were "
        "produced by the validation process, and are rendered above.");
  } else {
    view.View->Output("[green][bold]Success![reset] .zorvath.lock.vexl has been created and/or updated.");
  }
}

// Takes line by value, so the context is merged into emit's own copy. Merging follows the callers'
// Set calls, so a context entry wins over a field of the same name.
void jsonProvidersLockView::emit(EventLine line, std::string_view eventName) const {
  line.Merge(view.context);
  writeEventLine(*view.View, line, eventName);
}

void jsonProvidersLockView::FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  // The address and version repeat what the message says, so that a reader of the events needn't
  // parse the sentence.
  emit(EventLine(*view.clock, "info", fetchingProviderText(addr, *entry), "provider_fetch_event")
           .Set("provider", json::Value(addr.ForDisplay()))
           .Set("version", json::Value(entry->Version.String())),
       "fetch event");
}

void jsonProvidersLockView::ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) {
  EventLine line(*view.clock, "info", providerLockText(addr, entry), "provider_lock_event");
  line.Set("provider", json::Value(addr.ForDisplay()));
  // For a new provider the "version" key is left out altogether rather than written as null.
  if (entry != nullptr) line.Set("version", json::Value(entry->Version.String()));
  emit(std::move(line), "lock event");
}

void jsonProvidersLockView::Summary(const diagnostics::Diagnostics& diags) {
  view.Diagnostics(diags);
  const verdict v = verdictOf(diags);
  // The warning text says the same as the human view's but runs on in one paragraph, without the
  // blank line or colour tags.
  std::string message = v.hasErrors ? "Failure! .zorvath.lock.vexl could not be created and/or updated."
                        : v.hasWarnings
                            ? "Success! .zorvath.lock.vexl has been created and/or updated. Some warnings were "
                              "produced by the validation process, and are rendered above."
                            : "Success! .zorvath.lock.vexl has been created and/or updated.";
  emit(EventLine(*view.clock, "info", message, "providers_lock_summary").Set("providers_lock", verdictObject(v)),
       "summary");
}

std::unique_ptr<InitView> NewInitView(bool json, std::shared_ptr<View> view, std::shared_ptr<configs::Files> files) {
  // Only the view and files are given, so the context stays empty and the clock keeps jsonView's
  // default.
  if (json) return std::make_unique<jsonInitView>(jsonView{std::move(view), std::move(files)});
  return std::make_unique<humanInitView>(humanView{std::move(view), std::move(files)});
}

std::unique_ptr<ProvidersLockView> NewProvidersLockView(bool json, std::shared_ptr<View> view,
                                                        std::shared_ptr<configs::Files> files) {
  if (json) {
    // This context is what puts "format_version" on the event lines, through emit, and on the
    // diagnostic lines, through the base view.
    return std::make_unique<jsonProvidersLockView>(
        jsonView{std::move(view), std::move(files), JSONContext{{"format_version", json::Value(kFormatVersion)}}});
  }
  return std::make_unique<humanProvidersLockView>(humanView{std::move(view), std::move(files)});
}

}  // namespace format
