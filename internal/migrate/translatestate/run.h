// The engine calls of a state translation: each open gives the engine's
// handle, its diagnostics and the cleanup that closes the handle again;
// validation and the state migration give diagnostics and the one merged
// applied change.
//
// Example:
//   openResult bundle = openSourceBundle(ctx, *client, bundleDir, stackDir);
//   diags = diags.Append(bundle.Diags);
//   if (bundle.Cleanup) cleanups.push_back(bundle.Cleanup);
//   ...
//   auto [change, more] = migrateZorvathState(ctx, *client, state, config, locks, cache, mapping);
//
// Every call runs under the caller's context (the command's). A cleanup
// runs its close under a new background context with a short deadline of
// its own, so that a cancelled command still releases what it opened and
// an engine that does not answer cannot hold it. Paths go to the engine as given:
// the engine runs in the host and resolves them there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/translatestate/mapping_core.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "zorvath/rpcapi/client.h"

namespace translatestate {

// Closes one engine handle; no diagnostics when the close went through.
using cleanupFn = std::function<diagnostics::Diagnostics()>;

// What an open gave: handle 0 and no cleanup when the call failed.
struct openResult {
  int64_t Handle = 0;
  diagnostics::Diagnostics Diags;
  cleanupFn Cleanup;  // empty when nothing was opened
};

openResult openSourceBundle(const context::Context& ctx, const rpcapi::Client& client, const std::string& bundleDir,
                            const std::string& stackDir);
openResult openStackConfiguration(const context::Context& ctx, const rpcapi::Client& client,
                                  const std::string& stackDir, const std::string& stackSourceAddress,
                                  int64_t sourceBundle);
// engineWorkDir is the directory the engine resolves local source
// addresses from; empty for this process's working directory.
openResult openDependencyLocks(const context::Context& ctx, const rpcapi::Client& client, const std::string& lockPath,
                               int64_t sourceBundle, const std::string& engineWorkDir);
// Checks that the directory exists before the engine is asked.
openResult openProviderCache(const context::Context& ctx, const rpcapi::Client& client, const std::string& cacheDir);
openResult openZorvathStateRaw(const context::Context& ctx, const rpcapi::Client& client, const std::string& raw,
                               const std::string& statePath);

diagnostics::Diagnostics validateStackConfiguration(const context::Context& ctx, const rpcapi::Client& client,
                                                    int64_t stackConfig, int64_t dependencyLocks,
                                                    int64_t providerCache);

// The migration's events merged into one change (raw entries and
// descriptions each once per key, by key), or none with an error.
std::pair<std::unique_ptr<zorvath1::stacks::AppliedChange>, diagnostics::Diagnostics> migrateZorvathState(
    const context::Context& ctx, const rpcapi::Client& client, int64_t state, int64_t stackConfig,
    int64_t dependencyLocks, int64_t providerCache, const AddressMapping& mapping);

// ---- pieces of the above, used by the tests ----

// The receiving side of the migration stream.
class migrateZorvathStateEventStream {
 public:
  virtual ~migrateZorvathStateEventStream() = default;
  // The next event; errors::ErrEOF after the last.
  virtual errors::Result<zorvath1::stacks::MigrateZorvathState_Event> Recv() = 0;
};

// Reads the stream to its end (or failure) and merges what it gave.
std::pair<std::unique_ptr<zorvath1::stacks::AppliedChange>, diagnostics::Diagnostics> collectAppliedChanges(
    migrateZorvathStateEventStream& stream);

// The path as a local source address relative to workDir (empty for the
// working directory): an absolute path made relative, and "./" put in
// front of anything that begins with neither "./" nor "../".
errors::Result<std::string> localSourceAddress(const std::string& path, const std::string& workDir = "");

}  // namespace translatestate
