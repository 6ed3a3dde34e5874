/*
 * Drives the engine over RPC, from opening its objects to reading back the migrated state. The
 * handle from openSourceBundle goes into openStackConfiguration and openDependencyLocks; their
 * handles join the provider cache's for validation, and the state handle is added for the
 * migration. A failed call turns into an error diagnostic, while a successful open returns a
 * cleanup built by closer. The migration's reply stream is wrapped in grpcEventStream and read by
 * collectAppliedChanges, which merges events by key until the stream ends.
 */
#include "internal/migrate/translatestate/run.h"

#include <chrono>
#include <map>

#include "internal/migrate/translatestate/bundle.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace translatestate {

namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;
using diagnostics::Diagnostics;

namespace {

// How long one close may take. The command's context may be done already
// (a cancelled command still closes what it opened), so a close runs under
// a deadline of its own: an engine that does not answer cannot hold the
// command for ever.
constexpr std::chrono::seconds kCloseTimeout{10};

// The cleanup of one handle: close(a fresh context with its own deadline)
// closes it, and a failure is the one error of that object's kind.
template <class Close>
cleanupFn closer(const char* summary, const char* object, Close close) {
  // summary and object are captured as bare pointers, so they must outlive the returned function;
  // the callers in this file pass string literals. close is moved in, because the cleanup runs
  // long after closer has returned.
  return [summary, object, close = std::move(close)]() -> Diagnostics {
    // The deadline starts when the cleanup is run, not when it is built, so a handle held for
    // minutes still gets the full ten seconds to close.
    auto bounded = context::WithTimeout(context::Context::Background(), kCloseTimeout);
    errors::Error err = close(bounded.ctx);
    // Cancelled before the result is looked at, so both the success and the failure path release
    // the context's timer.
    bounded.cancel();
    if (err.ok()) return {};
    return diagnostics::SourcelessError(summary, text::Sprintf("The Zorvath RPC API failed to close %s: %s.\n\nThis is a bug in the "
                                           "program, please report it!",
                                           object, err.Text()));
  };
}

// The stream of one started migration call.
class grpcEventStream : public migrateZorvathStateEventStream {
 public:
  // Only borrows the stream client: whoever builds the adapter must keep the client alive for as
  // long as Recv may be called.
  explicit grpcEventStream(stacks::Stacks_MigrateZorvathStateClient& s) : s_(s) {}
  errors::Result<stacks::MigrateZorvathState_Event> Recv() override { return s_.Recv(); }

 private:
  stacks::Stacks_MigrateZorvathStateClient& s_;
};

}  // namespace

// A relative path is taken as already relative to the engine's directory: workDir is not consulted
// and the path is not normalised, only prefixed where needed. Just an absolute path goes through
// Rel, so "/w/a/../b/f" against "/w/" gives "b/f" and then "./b/f".
errors::Result<std::string> localSourceAddress(const std::string& path, const std::string& workDir) {
  std::string out = path;
  if (slashpath::IsAbs(path)) {
    std::string wd = workDir;
    // An empty workDir means this process's directory, which is right only when the engine
    // resolves paths from the same place; otherwise the caller has to pass the engine's directory.
    if (wd.empty()) {
      auto here = osfs::Abs(".");
      if (!here.ok()) return text::Errorf("determining working directory: %w", here.error());
      wd = *here;
    }
    auto rel = slashpath::Rel(wd, path);
    if (!rel.ok()) return text::Errorf("relativizing path %q against working directory %q: %w", path, wd, rel.error());
    out = *rel;
  }
  // The slash is part of the test on purpose: a hidden file such as ".zorvath.lock.vexl" begins
  // with a dot but not with "./", so it still gets the prefix and becomes "./.zorvath.lock.vexl".
  // "../x/f" stays as it is.
  if (!out.starts_with("./") && !out.starts_with("../")) out = "./" + out;
  return out;
}

// stackDir serves only the error text; the engine is given bundleDir. The handle returned here has
// to stay open while the configuration and the lock file are opened from it.
openResult openSourceBundle(const context::Context& ctx, const rpcapi::Client& client, const std::string& bundleDir,
                            const std::string& stackDir) {
  auto svc = client.Dependencies();
  deps::OpenSourceBundle_Request req;
  req.set_local_path(bundleDir);
  auto resp = svc->OpenSourceBundle(ctx, req);
  if (!resp.ok()) {
    return {0,
            diagnostics::SourcelessError("Failed to open stack source bundle",
                     text::Sprintf("Failed to open the stack source bundle for %q. Run `zorvath stacks init` before "
                                   "translating state: %s.",
                                   stackDir, resp.error().Text())),
            nullptr};
  }
  // The handle is copied out of the reply because the cleanup outlives it. The lambda holds svc
  // and handle by value for the same reason, and builds its close request only when it runs. The
  // other opens follow this pattern.
  const int64_t handle = resp->source_bundle_handle();
  return {handle, {},
          closer("Failed to close source bundle handle", "the configuration source bundle",
                 [svc, handle](const context::Context& bg) {
                   deps::CloseSourceBundle_Request close;
                   close.set_source_bundle_handle(handle);
                   return svc->CloseSourceBundle(bg, close).error();
                 })};
}

// stackSourceAddress is what the engine looks up inside the bundle, while stackDir only names the
// place in the error message.
openResult openStackConfiguration(const context::Context& ctx, const rpcapi::Client& client,
                                  const std::string& stackDir, const std::string& stackSourceAddress,
                                  int64_t sourceBundle) {
  auto svc = client.Stacks();
  stacks::OpenStackConfiguration_Request req;
  req.set_source_bundle_handle(sourceBundle);
  req.mutable_source_address()->set_source(stackSourceAddress);
  auto resp = svc->OpenStackConfiguration(ctx, req);
  if (!resp.ok()) {
    return {0,
            diagnostics::SourcelessError("Failed to open stack configuration",
                     text::Sprintf("The Zorvath RPC API could not open the translated stack configuration in %q: %s.",
                                   stackDir, resp.error().Text())),
            nullptr};
  }
  const int64_t handle = resp->stack_config_handle();
  // A call that went through can still report errors about the configuration. The handle and the
  // cleanup come back along with them, so a caller must check Diags before using the handle and
  // run the cleanup in either case.
  return {handle, Diagnostics().Append(resp->diagnostics()),
          closer("Failed to close stacks configuration handle", "the stacks configuration",
                 [svc, handle](const context::Context& bg) {
                   stacks::CloseStackConfiguration_Request close;
                   close.set_stack_config_handle(handle);
                   return svc->CloseStackConfiguration(bg, close).error();
                 })};
}

openResult openDependencyLocks(const context::Context& ctx, const rpcapi::Client& client, const std::string& lockPath,
                               int64_t sourceBundle, const std::string& engineWorkDir) {
  // The address is worked out before the engine is contacted, so a path that cannot be made
  // relative fails here with nothing opened and nothing to clean up.
  auto address = localSourceAddress(lockPath, engineWorkDir);
  if (!address.ok()) {
    return {0,
            diagnostics::SourcelessError("Failed to resolve dependency lock file path",
                     text::Sprintf("Could not construct a local source address for %q: %s.", lockPath,
                                   address.error().Text())),
            nullptr};
  }
  auto svc = client.Dependencies();
  deps::OpenDependencyLockFile_Request req;
  req.set_source_bundle_handle(sourceBundle);
  req.mutable_source_address()->set_source(*address);
  auto resp = svc->OpenDependencyLockFile(ctx, req);
  if (!resp.ok()) {
    // The message names lockPath as the caller gave it, not the relative address that was sent, so
    // the user sees a path they recognise.
    return {0,
            diagnostics::SourcelessError("Failed to open dependency lock file",
                     text::Sprintf("Translate-state depends on the original Zorvath lock file so Zorvath can load the "
                                   "same provider selections that the source configuration used. Failed to open %q: "
                                   "%s.",
                                   lockPath, resp.error().Text())),
            nullptr};
  }
  const int64_t handle = resp->dependency_locks_handle();
  return {handle, Diagnostics().Append(resp->diagnostics()),
          closer("Failed to close dependency locks handle", "the dependency locks",
                 [svc, handle](const context::Context& bg) {
                   deps::CloseDependencyLocks_Request close;
                   close.set_dependency_locks_handle(handle);
                   return svc->CloseDependencyLocks(bg, close).error();
                 })};
}

openResult openProviderCache(const context::Context& ctx, const rpcapi::Client& client, const std::string& cacheDir) {
  // Checking the directory first gives the user the check's own diagnostics instead of an RPC
  // failure. On errors the engine is never called, hence the zero handle and the null cleanup.
  if (Diagnostics checked = ensureOriginalProviderCacheInitialized(cacheDir); checked.HasErrors())
    return {0, checked, nullptr};
  auto svc = client.Dependencies();
  deps::OpenProviderPluginCache_Request req;
  req.set_cache_dir(cacheDir);
  auto resp = svc->OpenProviderPluginCache(ctx, req);
  if (!resp.ok()) {
    return {0,
            diagnostics::SourcelessError("Failed to open provider plugin cache",
                     text::Sprintf("Translate-state reuses the original Zorvath provider cache so migration runs "
                                   "against the same installed providers as the source configuration. Failed to open "
                                   "%q: %s.",
                                   cacheDir, resp.error().Text())),
            nullptr};
  }
  const int64_t handle = resp->provider_cache_handle();
  return {handle, {},
          closer("Failed to close provider plugin cache handle", "the provider plugin cache",
                 [svc, handle](const context::Context& bg) {
                   deps::CloseProviderPluginCache_Request close;
                   close.set_provider_cache_handle(handle);
                   return svc->CloseProviderPluginCache(bg, close).error();
                 })};
}

// raw carries the bytes of the state itself, so the engine does not read the file; statePath is
// there for the error message alone.
openResult openZorvathStateRaw(const context::Context& ctx, const rpcapi::Client& client, const std::string& raw,
                               const std::string& statePath) {
  auto svc = client.Stacks();
  stacks::OpenZorvathState_Request req;
  req.set_raw(raw);
  auto resp = svc->OpenZorvathState(ctx, req);
  if (!resp.ok()) {
    return {0,
            diagnostics::SourcelessError("Failed to open Zorvath state",
                     text::Sprintf("The Zorvath RPC API could not open the source Zorvath state at %q: %s.", statePath,
                                   resp.error().Text())),
            nullptr};
  }
  const int64_t handle = resp->state_handle();
  // As with the configuration, the engine's findings on the state travel next to a live handle,
  // and errors among them do not remove the need to close it.
  return {handle, Diagnostics().Append(resp->diagnostics()),
          closer("Failed to close Zorvath state handle", "the Zorvath state",
                 [svc, handle](const context::Context& bg) {
                   stacks::CloseZorvathState_Request close;
                   close.set_state_handle(handle);
                   return svc->CloseZorvathState(bg, close).error();
                 })};
}

// The three handles must still be open, so this has to run before their cleanups. Nothing is
// opened here and so nothing needs closing.
Diagnostics validateStackConfiguration(const context::Context& ctx, const rpcapi::Client& client, int64_t stackConfig,
                                       int64_t dependencyLocks, int64_t providerCache) {
  stacks::ValidateStackConfiguration_Request req;
  req.set_stack_config_handle(stackConfig);
  req.set_dependency_locks_handle(dependencyLocks);
  req.set_provider_cache_handle(providerCache);
  auto resp = client.Stacks()->ValidateStackConfiguration(ctx, req);
  if (!resp.ok()) {
    return diagnostics::SourcelessError("Failed to validate stack configuration",
                    text::Sprintf("The Zorvath RPC API failed to validate the translated stack configuration: %s.",
                                  resp.error().Text()));
  }
  // Here the call itself worked, and the engine's verdict is in the diagnostics: an invalid
  // configuration shows up as errors in this list, not as a failed call.
  return Diagnostics().Append(resp->diagnostics());
}

std::pair<std::unique_ptr<stacks::AppliedChange>, Diagnostics> collectAppliedChanges(
    migrateZorvathStateEventStream& stream) {
  // Raw entries and descriptions are kept in separate maps, so a key used by both loses neither.
  std::map<std::string, stacks::AppliedChange::RawChange> raw;
  std::map<std::string, stacks::AppliedChange::ChangeDescription> descriptions;
  Diagnostics diags;
  bool seen = false;
  for (;;) {
    auto event = stream.Recv();
    if (!event.ok()) {
      // ErrEOF is the normal end of the stream. Any other error discards what was merged so far,
      // since a partial state must not pass for a complete one; diagnostics already received are
      // kept ahead of the new error.
      if (errors::Is(event.error(), errors::ErrEOF)) break;
      return {nullptr, diags.Append(diagnostics::Sourcelessf(
                           diagnostics::Error, "Failed to receive migration results",
                           "The Zorvath RPC API terminated the state migration stream unexpectedly: %s.",
                           event.error().Text()))};
    }
    switch (event->result_case()) {
      case stacks::MigrateZorvathState_Event::kDiagnostic:
        // An error diagnostic does not stop the loop: later events are still read, so the caller
        // gets the engine's full list of findings.
        diags = diags.Append(event->diagnostic());
        break;
      case stacks::MigrateZorvathState_Event::kAppliedChange:
        // A later entry replaces the earlier one as a whole, with no merging of fields: k=old in
        // one event and k=new in the next leave only k=new.
        for (const auto& r : event->applied_change().raw()) raw[r.key()] = r;
        for (const auto& d : event->applied_change().descriptions()) descriptions[d.key()] = d;
        // Set even when the event carries no entries: an empty applied change still counts as an
        // answer from the engine, and the check after the loop lets it through.
        seen = true;
        break;
      // An event with no result set lands here as well. It adds an error, but reading goes on, so
      // a change that follows is still merged.
      default:
        diags = diags.Append(diagnostics::Sourceless(
            diagnostics::Error, "Unsupported migration event",
            "Translate-state received an unexpected Zorvath migration event of type <nil>."));
        break;
    }
  }
  // Once an error has been recorded, it already explains the missing change and this one is not
  // added. The code then falls through and returns a non-null, empty change beside the error, so
  // callers must check the diagnostics and not just the pointer. Warnings alone do not suppress
  // this error.
  if (!seen && !diags.HasErrors()) {
    return {nullptr,
            diags.Append(diagnostics::Sourceless(diagnostics::Error, "No translated state produced",
                                                 "The Zorvath RPC API completed the state migration without reporting "
                                                 "any applied changes. Translate-state has no state to persist."))};
  }
  // std::map: the keys in ascending byte order.
  auto change = std::make_unique<stacks::AppliedChange>();
  // Moving the values out is fine because the maps are local and not read again; the keys stay
  // const and untouched, so the order holds.
  for (auto& [key, r] : raw) *change->add_raw() = std::move(r);
  for (auto& [key, d] : descriptions) *change->add_descriptions() = std::move(d);
  return {std::move(change), diags};
}

std::pair<std::unique_ptr<stacks::AppliedChange>, Diagnostics> migrateZorvathState(
    const context::Context& ctx, const rpcapi::Client& client, int64_t state, int64_t stackConfig,
    int64_t dependencyLocks, int64_t providerCache, const AddressMapping& mapping) {
  stacks::MigrateZorvathState_Request req;
  req.set_state_handle(state);
  req.set_config_handle(stackConfig);
  req.set_dependency_locks_handle(dependencyLocks);
  req.set_provider_cache_handle(providerCache);
  // mutable_simple marks the mapping as present in the request even when both address maps are
  // empty.
  auto* simple = req.mutable_simple();
  for (const auto& [from, to] : mapping.ResourceAddressMap) (*simple->mutable_resource_address_map())[from] = to;
  for (const auto& [from, to] : mapping.ModuleAddressMap) (*simple->mutable_module_address_map())[from] = to;
  auto started = client.Stacks()->MigrateZorvathState(ctx, req);
  // This covers a failure to start the call. One that comes later, while events are arriving, is
  // reported by collectAppliedChanges under a different summary.
  if (!started.ok()) {
    return {nullptr, diagnostics::SourcelessError("Failed to migrate Zorvath state",
                              text::Sprintf("The Zorvath RPC API failed to migrate the Zorvath state into the "
                                            "translated stack configuration: %s.",
                                            started.error().Text()))};
  }
  // The adapter refers to the client held by started, which is declared earlier and so outlives
  // it; the stream is read to its end or failure before either goes away.
  grpcEventStream stream(**started);
  return collectAppliedChanges(stream);
}

}  // namespace translatestate
