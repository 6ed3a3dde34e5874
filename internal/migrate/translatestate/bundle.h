// The private source bundle the engine loads a translated stack from: a
// copy of the stack's installed bundle (.zorvath/modules) with a copy of
// the stack directory beside it, listed in the copied manifest as one more
// package under a synthetic remote address. Also the check that the source
// configuration's provider cache exists.
//
// Example:
//   auto prepared = prepareSourceBundle("/abs/stack");
//   if (!prepared.ok()) return prepared.error();
//   ... open prepared->BundleDir, then prepared->StackSourceAddress in it ...
//   removeBundleDir(prepared->BundleDir);
//
// The copies are snapshots taken once; nothing is written back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace translatestate {

// The directory of the stack's copy inside the bundle.
inline constexpr char kTranslatedStackPackageDir[] = "zvstacks-migrate-translated-stack";
// The address the copy is listed under. Its host is reserved and never
// resolves: the engine only looks the address up in the manifest.
inline constexpr char kTranslatedStackSourceAddress[] =
    "git::https://zvstacks-migrate.invalid/zvstacks-migrate-translated-stack.git";
// The name prefix of the temporary bundle directory.
inline constexpr char kSourceBundleDirPrefix[] = "zvstacks-migrate-source-bundle-";

struct preparedSourceBundle {
  std::string BundleDir;  // absolute whenever the temporary directory is
  std::string StackSourceAddress;
};

// The bundle manifest as far as this package reads and rewrites it; other
// keys are dropped. The raw values are kept as read, member order and
// number texts included.
struct sourceBundlePackageMetadata {
  std::string SourceAddr;           // "source"
  std::string LocalDir;             // "local": the directory, relative to the bundle
  std::optional<json::Value> Meta;  // "meta"
};
struct sourceBundleMetadata {
  uint64_t FormatVersion = 0;                         // "zorvath_source_bundle"
  std::vector<sourceBundlePackageMetadata> Packages;  // "packages", left out when empty
  std::optional<json::Value> Registry;                // "registry"
  std::optional<json::Value> Components;              // "components"
};

// Builds the bundle for the absolute stack directory in the system's
// temporary directory ($TMPDIR, else /tmp). On failure nothing is left and
// the failed step's error comes back unchanged.
errors::Result<preparedSourceBundle> prepareSourceBundle(const std::string& stackDir);

// Removes a bundle directory and everything in it. Symbolic links are
// removed, never followed: the copy holds links to places outside.
void removeBundleDir(const std::string& dir);

// No diagnostics when the directory exists (links followed), else one error.
diagnostics::Diagnostics ensureOriginalProviderCacheInitialized(const std::string& dir);

// ---- pieces of the above, used by the tests ----

// Copies the tree at sourceRoot below destRoot: directories (0755 before
// the mask), files with exactly their nine permission bits, links with
// their targets rewritten by rewriteSymlinkTarget. Entries directly under
// the root named in skip are left out. FIFOs, sockets and devices are
// neither opened nor copied. A root that is itself a link is followed.
errors::Error snapshotDirectoryIntoBundle(const std::string& sourceRoot, const std::string& destRoot,
                                          const std::vector<std::string>& skip);
// An absolute target inside sourceRoot becomes a relative link into the
// copy; every other target stays as it is.
errors::Result<std::string> rewriteSymlinkTarget(const std::string& sourceRoot, const std::string& destRoot,
                                                 const std::string& newLink, const std::string& target);
// Adds the stack's package to the bundle's manifest and writes it back
// sorted, indented and ending in a newline.
errors::Error appendSyntheticStackRootPackage(const std::string& bundleDir);

// The manifest's text read (a member of the wrong kind is an error; null
// counts as absent) and written (indented by two spaces, a final newline).
errors::Result<sourceBundleMetadata> decodeSourceBundleMetadata(std::string_view text);
errors::Result<std::string> encodeSourceBundleMetadata(const sourceBundleMetadata& m);

}  // namespace translatestate
