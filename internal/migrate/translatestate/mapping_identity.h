// The shapes of module directories, compared without their paths.
//
// A moduleIdentityTree summarises one module directory and its local module
// calls as resource keys, remote calls and local children with their call
// modes; identitySignature turns it into one canonical text. A
// sourceModuleIndex holds every local module of the source configuration
// under its signature, so that a component copied out of it can be traced
// back to the module it came from.
//
// Example:
//   auto [source, diags] = loadModuleIdentityTree("/work/source");
//   if (diags.HasErrors()) return diags;
//   sourceModuleIndex index = newSourceModuleIndex(source);
//   auto [component, more] = loadModuleIdentityTreeWithIsolation(
//       "/work/stack/net", "", "net", index.RootDirectory, "");
//   std::vector<std::string> paths = index.ModulePathsForIdentity(component);
//
// Trees never change once loaded; nothing here locks.
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "lib/zvconfig/module.h"
#include "platform/errors/errors.h"

namespace translatestate {

// "count", "for_each", "single", or empty when the call's mode could not
// be read.
using childModuleCallMode = std::string;

struct remoteChildRef {
  std::string Source;   // as written
  std::string Version;  // as written; empty when the call has none
};

struct moduleIdentityTree;
using moduleIdentityTreePtr = std::shared_ptr<const moduleIdentityTree>;

// One node per module directory of a load: every call of a directory
// within one load shares its node, so a node has no address of its own
// (the index pairs each address with its node).
struct moduleIdentityTree {
  std::string Directory;  // absolute
  std::set<std::string> Resources;
  std::map<std::string, moduleIdentityTreePtr> LocalChildren;  // never null entries
  std::map<std::string, remoteChildRef> RemoteChildren;
  std::map<std::string, childModuleCallMode> ChildModuleCallModes;  // local children only
  // Only the placeholder of a remote component: no other content, and
  // every resource below it counts as held.
  bool Opaque = false;

  // The canonical text of the resources and calls; Directory and Opaque
  // are left out. Made on first use and kept: the tree is read on the
  // command's one task only.
  const std::string& identitySignature() const;
  // Whether this source module has the shape of target: equal resources,
  // every remote call and local child of target present here alike. Extra
  // calls on this side are allowed. False for a null target.
  bool matchesTarget(const moduleIdentityTree* target) const;
  // Whether the module reached through names (with the state's raw steps
  // beside them) holds key.
  bool hasResource(const std::vector<std::string>& names, const std::vector<std::string>& rawSteps,
                   const std::string& key) const;

 private:
  mutable std::optional<std::string> signature_;
};

struct moduleIdentityTreeResult {
  moduleIdentityTreePtr Tree;  // null when Diags hold an error
  diagnostics::Diagnostics Diags;
};

// Loads dir and its local module calls. With both componentName and
// isolationRoot non-empty, a directory inside isolationRoot is refused.
// sourceText is the call source that led to dir, for messages only. A call
// leading back to a directory already on the way down ends the load. Each
// directory is read once per load, and one that loaded is shared by every
// later call of it.
// What the loads of one command have read of each module directory, by
// its real path, so that a directory is read once however many loads
// reach it. Only the loads look inside an entry.
struct moduleDirectorySummary;
using moduleSummaries = std::map<std::string, std::shared_ptr<const moduleDirectorySummary>>;

// summaries may be null: then the load keeps its own.
moduleIdentityTreeResult loadModuleIdentityTreeWithIsolation(const std::string& dir, const std::string& address,
                                                             const std::string& componentName,
                                                             const std::string& isolationRoot,
                                                             const std::string& sourceText,
                                                             moduleSummaries* summaries = nullptr);
moduleIdentityTreeResult loadModuleIdentityTree(const std::string& dir, moduleSummaries* summaries = nullptr);

// The tree of a remote component.
moduleIdentityTreePtr opaqueComponentTree();

// The source configuration's local modules by signature. It shares the
// trees of the source tree it was made from.
struct sourceModuleIndex {
  std::string RootDirectory;
  std::map<std::string, std::vector<std::string>> bySignature;  // each list sorted
  // Each local module's address ("" for the root, else "module.<call>"
  // per level joined by ".") and its tree: root first, depth first.
  struct indexedModule {
    std::string Address;
    moduleIdentityTreePtr Tree;
  };
  std::vector<indexedModule> localTrees;

  // The addresses with target's signature, or failing that those of every
  // module target structurally matches; sorted. Empty for a null target.
  std::vector<std::string> ModulePathsForIdentity(const moduleIdentityTree* target) const;
  // The addresses of every remote call with exactly this source and
  // version text; sorted.
  std::vector<std::string> ModulePathsForRemoteSource(const std::string& source, const std::string& version) const;
};

sourceModuleIndex newSourceModuleIndex(const moduleIdentityTreePtr& tree);

// ---- pieces of the above, used by the other mapping steps and the tests ----

bool isLocalModuleSource(const std::string& source);
std::string joinModulePath(const std::string& address, const std::string& callName);
childModuleCallMode childModuleCallModeForRawStep(const std::string& rawStep);
std::pair<std::map<std::string, childModuleCallMode>, diagnostics::Diagnostics> loadModuleCallModes(
    const std::string& dir);
diagnostics::Diagnostics componentSourceOverlapDiagnostics(const std::string& componentName,
                                                           const std::string& address,
                                                           const std::string& sourceText,
                                                           const std::string& resolvedDir,
                                                           const std::string& isolationRoot);
// Absolute, every link resolved, cleaned; fails for a path that is missing.
errors::Result<std::string> canonicalPath(const std::string& path);
// Whether path, canonicalised, is root or lies below it; false when either
// cannot be canonicalised.
bool pathWithinRoot(const std::string& path, const std::string& root);
diagnostics::Diagnostics zvconfigDiagnosticsToDiagnostics(const zvconfig::Diagnostics& diags);

}  // namespace translatestate
