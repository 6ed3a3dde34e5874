// The views of init and providers-lock: a line per provider as its lock is
// kept or made and as its package is fetched, then the diagnostics and a
// verdict, as coloured human text or as JSON event lines.
//
// Example:
//   auto view = format::NewProvidersLockView(flags.json, meta->View, files);
//   providers::BuildCacheCallbacks cb{
//       .OnProviderLock = [&](const auto& a, const auto* e) { view->ProviderLock(a, e); },
//       .OnFetchingProvider = [&](const auto& a, const auto* e) { view->FetchingProvider(a, e); }};
//   ...
//   view->Summary(diags);
//   // human: Provider "acme/aws" already locked at "5.1.0".
//   //        Downloading "acme/aws"@"5.1.0"....
//   // JSON:  {"@level":"info","@message":"Downloading \"acme/aws\"@\"5.1.0\"....","@module":"zorvath.stacks.ui",
//   //         "@timestamp":"...","format_version":"1.0","provider":"acme/aws","type":"provider_fetch_event",
//   //         "version":"5.1.0"}
//
// The two commands share the per-provider texts; they differ in their
// verdicts, and only providers-lock's JSON lines carry "provider",
// "version" and, through its view's context, "format_version".
#pragma once

#include <memory>
#include <string>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "internal/providers/lockfile.h"
#include "lib/zvaddr/provider.h"

namespace format {

// What init and providers-lock report as the cache builder runs. entry is
// null in ProviderLock for a provider about to be locked anew, never null
// in FetchingProvider.
class ProviderCacheView {
 public:
  virtual ~ProviderCacheView() = default;
  virtual void FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) = 0;
  virtual void ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) = 0;
  // Every diagnostic of the run, then the verdict.
  virtual void Summary(const diagnostics::Diagnostics& diags) = 0;
};

using InitView = ProviderCacheView;
using ProvidersLockView = ProviderCacheView;

// "Provider %q already locked at %q." with an entry, "Provider %q is new and
// will be locked." without; the address in its display form.
std::string providerLockText(const zvaddr::Provider& addr, const providers::ProviderHashes* entry);
// "Downloading %q@%q...." (four full stops).
std::string fetchingProviderText(const zvaddr::Provider& addr, const providers::ProviderHashes& entry);

class humanInitView : public InitView {
 public:
  explicit humanInitView(humanView view) : view(std::move(view)) {}
  void FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void Summary(const diagnostics::Diagnostics& diags) override;

  humanView view;
};

// Lines of type "provider_lock_event", "provider_fetch_event" and
// "initialization_summary", without "format_version".
class jsonInitView : public InitView {
 public:
  explicit jsonInitView(jsonView view) : view(std::move(view)) {}
  void FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void Summary(const diagnostics::Diagnostics& diags) override;

  jsonView view;
};

class humanProvidersLockView : public ProvidersLockView {
 public:
  explicit humanProvidersLockView(humanView view) : view(std::move(view)) {}
  void FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void Summary(const diagnostics::Diagnostics& diags) override;

  humanView view;
};

// Lines of type "provider_lock_event", "provider_fetch_event" and
// "providers_lock_summary", each with the entries of the view's context.
class jsonProvidersLockView : public ProvidersLockView {
 public:
  explicit jsonProvidersLockView(jsonView view) : view(std::move(view)) {}
  void FetchingProvider(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void ProviderLock(const zvaddr::Provider& addr, const providers::ProviderHashes* entry) override;
  void Summary(const diagnostics::Diagnostics& diags) override;

  jsonView view;

 private:
  // Adds the context's entries to line (replacing keys of the same name)
  // and writes it; what cannot be encoded is reported as "Failed to marshal
  // <eventName>".
  void emit(EventLine line, std::string_view eventName) const;
};

// The JSON view (no context entries) when json is set, else the human one.
std::unique_ptr<InitView> NewInitView(bool json, std::shared_ptr<View> view, std::shared_ptr<configs::Files> files);
// The JSON view, whose context is {"format_version": "1.0"}, when json is
// set, else the human one.
std::unique_ptr<ProvidersLockView> NewProvidersLockView(bool json, std::shared_ptr<View> view,
                                                        std::shared_ptr<configs::Files> files);

}  // namespace format
