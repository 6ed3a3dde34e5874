// The provider cache builder: brings the dependency locks in line with the
// providers the stack files require and has the engine download every
// locked provider into the local provider cache, merging the checksums it
// reports into the locks.
//
// Example:
//   providers::BuildCacheCallbacks cb{
//       .OnProviderLock = [&](const auto& addr, const auto* entry) { view->ProviderLock(addr, entry); },
//       .OnFetchingProvider = [&](const auto& addr, const auto* entry) { view->FetchingProvider(addr, entry); }};
//   auto diags = providers::BuildCache(ctx, *client, *locks, *files, platforms::DefaultPlatforms(), &cb,
//                                      /*upgrade=*/false, commands::pathResolver(chdir, ".zorvath/providers"));
//   if (!diags.HasErrors()) diags = diags.Append(locks->Save(".", ".zorvath.lock.vexl"));
//
// Runs in the command's task; the engine calls go one at a time in ctx, so
// once the command is cancelled the remaining calls fail with the
// transport's error, each a diagnostic.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/providers/lockfile.h"
#include "lib/zvaddr/provider.h"
#include "platform/context/context.h"
#include "zorvath/configs/configs.h"
#include "zorvath/rpcapi/client.h"

namespace providers {

// The progress of a run. An empty field does nothing.
struct BuildCacheCallbacks {
  // During the version choice: once per required provider whose lock entry
  // stays (with it), and once per provider about to get a new version
  // (with null). Built-in providers and incompatible locks get no call.
  std::function<void(const zvaddr::Provider& addr, const ProviderHashes* entry)> OnProviderLock;
  // With each lock entry (never null) just before its download is asked for.
  std::function<void(const zvaddr::Provider& addr, const ProviderHashes* entry)> OnFetchingProvider;
};

// The directory the cache is made in, relative to the working directory
// (the -chdir directory while a command body runs).
inline constexpr std::string_view kProviderCacheDir = ".zorvath/providers";

// For every provider the stack files directly in "." require (built-in
// ones aside, in byte order of the local name): keep the locked version
// when it meets the constraints and upgrade is off, else choose the newest
// version the engine lists that they allow (of equal precedence, the one
// listed last), with no checksums. Then make kProviderCacheDir and have the
// engine fetch every entry of locks, those of providers no longer required
// too, for platforms (passed on unchanged), into engineCacheDir: the same
// directory as the engine finds it from the host's working directory.
// callbacks may be null. Entries are added, replaced and completed, never
// removed.
//
// Failures, each a diagnostic, the run going on:
//   "Incompatible version constraint" (on the requirement's version):
//     "The provider %q is locked at version %q, which does not satisfy ..."
//     "The provider %q has no available versions that match the requested constraint."
//   "Failed to retrieve provider versions" / "... for provider %q: %s."
//   "Failed to download provider" / "Failed to download provider %q@%s: %s."
// and, ending the run before any download, "Failed to create provider cache
// directory" / "Failed to create provider cache directory (.zorvath/providers): %s".
// An error among the requirements ends it before any engine call. Once any
// error is gathered, no new version is chosen; downloads still happen.
// A version string of the engine that does not parse is skipped with a
// "[WARN]" line on the standard logger.
diagnostics::Diagnostics BuildCache(const context::Context& ctx, rpcapi::Client& client, LockFile& locks,
                                    configs::Files& files, const std::vector<std::string>& platforms,
                                    const BuildCacheCallbacks* callbacks, bool upgrade,
                                    const std::string& engineCacheDir);

}  // namespace providers
