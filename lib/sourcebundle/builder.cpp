/*
 * Collects remote packages into one directory and records what the bundle's manifest needs. An Add
 * operation queues an item, then a resolution pass turns registry and component items into remote
 * ones, installs their packages and lets each item's finder queue further items, until the three
 * queues are empty. Version lists, resolved addresses and installed packages are remembered in the
 * builder, so later items and passes reuse them. The mutex guards this state, and an empty target
 * directory marks the builder as closed, which happens on Close or after a pass with an error.
 */
#include "lib/sourcebundle/builder.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "lib/slug/internal/ignorefiles/ignorefiles.h"
#include "lib/sourcebundle/digest.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/stdlog/stdlog.h"
#include "platform/text/format.h"

namespace sourcebundle {

namespace {

using sourceaddrs::RemotePackage;
using sourceaddrs::RemoteSource;
using sourceaddrs::Version;

// The address of this object is the context key of the build tracer.
constexpr char kTracerKey = 0;

// A tracer whose callbacks are all empty, so that code with a null tracer can go through the same
// trace calls without testing the pointer each time.
const BuildTracer& noTracer() {
  static const BuildTracer none;
  return none;
}

// Skips an unset callback, because calling an empty std::function throws.
template <class F, class... A>
void trace(const F& f, const A&... args) {
  if (f) f(args...);
}

// The context for a request and the callbacks after it: the one a Start
// callback returned, else the caller's.
template <class F, class... A>
context::Context traceStart(const F& f, const context::Context& ctx, const A&... args) {
  if (f) {
    if (auto replaced = f(ctx, args...)) return *replaced;
  }
  return ctx;
}

DiagnosticPtr errorDiagnostic(std::string summary, std::string detail) {
  return std::make_shared<internalDiagnostic>(DiagError, std::move(summary), std::move(detail));
}

// The versions of a registry's list in ascending precedence; versions of
// equal precedence keep the registry's order.
template <class Info>
std::vector<Version> sortedVersions(const std::vector<Info>& infos) {
  std::vector<Version> out;
  out.reserve(infos.size());
  for (const auto& info : infos) out.push_back(info.Version);
  std::stable_sort(out.begin(), out.end(), [](const Version& a, const Version& b) { return a.Compare(b) < 0; });
  return out;
}

// The newest version of the sorted list that the set contains; of equal
// versions, the one latest in the registry's order.
std::optional<Version> newestAllowed(const std::vector<Version>& sorted, const VersionSet& allowed) {
  // Walking from the back meets the highest version first, and the strict comparison keeps the
  // first one found among equals. With 1.0.0, 1.2.0+a and 1.2.0+b all allowed, 1.2.0+b is kept and
  // 1.2.0+a does not replace it. The comparison stands before the call to the set, so the set is
  // not asked about versions that could no longer win. An empty set function allows nothing.
  const Version* kept = nullptr;
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    if ((kept == nullptr || it->Compare(*kept) > 0) && allowed && allowed(*it)) kept = &*it;
  }
  if (kept == nullptr) return std::nullopt;
  return *kept;
}

errors::Error removeAll(const std::string& path) {
  // The error_code overload reports failure as a value instead of throwing. A path that does not
  // exist counts as success.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return errors::NewPathError("unlinkat", path, errors::FromErrno(ec.value()));
  return nullptr;
}

// A directory is tried a second time with a trailing slash, so that a rule written for directories
// alone can match: "build" is asked first, then "build/". Either match excludes it.
errors::Result<bool> excludedByRules(const ignorefiles::Ruleset& rules, const std::string& rel, bool isDir) {
  auto verdict = rules.Excludes(rel);
  if (!verdict.ok()) return text::Errorf("invalid .zorvathignore rules: %#w", verdict.error());
  if (verdict->Excluded || !isDir) return verdict->Excluded;
  verdict = rules.Excludes(rel + "/");
  if (!verdict.ok()) return text::Errorf("invalid .zorvathignore rules: %#w", verdict.error());
  return verdict->Excluded;
}

// Deletes what the ignore rules exclude from a fetched package and checks
// that every entry left is a regular file or a directory inside the
// package (a symbolic link may stay when what it leads to qualifies).
errors::Error preparePackageDir(const std::string& dir, const ignorefiles::Ruleset& rules) {
  // Resolved once; its failure is reported at the first entry that needs it.
  const auto realRoot = osfs::EvalSymlinks(dir);
  return osfs::Walk(dir, [&](const std::string& path, const osfs::FileInfo* info,
                             const errors::Error& err) -> errors::Error {
    if (!err.ok()) return err;
    // The package root itself is not put to the rules, so they cannot delete the whole working
    // directory.
    if (path == dir) return nullptr;
    auto rel = slashpath::Rel(dir, path);
    if (!rel.ok()) return text::Errorf("failed to get relative path for file %q: %w", path, rel.error());

    auto excluded = excludedByRules(rules, *rel, info->IsDir());
    if (!excluded.ok()) return excluded.error();
    if (*excluded) {
      if (auto e = removeAll(path); !e.ok()) return text::Errorf("failed to remove ignored file %s: %s", *rel, e.Text());
      // A removed directory must be skipped, since the walk would otherwise go on into a tree that
      // is gone.
      return info->IsDir() ? osfs::SkipDir : errors::Error();
    }

    if (!realRoot.ok())
      return text::Errorf("failed to get absolute path for root directory %q: %w", dir, realRoot.error());
    // The entry is resolved from the resolved root, not from dir. If dir itself were reached
    // through a symbolic link, comparing a resolved entry with the unresolved dir would make
    // ordinary files look as if they lay outside.
    auto real = osfs::EvalSymlinks(*realRoot + "/" + *rel);
    if (!real.ok()) return text::Errorf("failed to get real path for sub-path %q: %w", *rel, real.error());
    auto realRel = slashpath::Rel(*realRoot, *real);
    if (!realRel.ok()) return text::Errorf("failed to get real relative path for sub-path %q: %w", *rel, realRel.error());
    // With the root at /b/work, an entry that resolves to /b/other gives "../other" and is
    // refused. A file inside the root named "..data" passes, because only ".." itself or a leading
    // "../" counts as leaving.
    if (slashpath::IsAbs(*realRel) || *realRel == ".." || realRel->starts_with("../"))
      return text::Errorf("module package path %q is symlink traversing out of the package root", *rel);
    // The resolved target is examined, not the entry, so a link is judged by what it leads to.
    // Sockets, devices and pipes fail the test below.
    auto st = osfs::Lstat(*real);
    if (!st.ok()) return text::Errorf("failed to stat %q: %w", *real, st.error());
    if (!st->IsRegular() && !st->IsDir())
      return text::Errorf("module package path %q is not a regular file or directory", *rel);
    return nullptr;
  });
}

}  // namespace

// The value is stored under the address of kTracerKey, and resolvePending casts it back without a
// check. The type stored here and the type in that cast must therefore change together.
context::Context WithBuildTracer(const context::Context& ctx, BuildTracer tracer) {
  return context::WithValue(ctx, &kTracerKey, std::make_shared<const BuildTracer>(std::move(tracer)));
}

errors::Result<std::unique_ptr<Builder>> NewBuilder(const std::string& targetDir,
                                                    std::shared_ptr<PackageFetcher> fetcher,
                                                    std::shared_ptr<RegistryClient> registryClient) {
  // Made absolute once, so later passes do not depend on the process's current directory.
  auto abs = osfs::Abs(targetDir);
  if (!abs.ok()) return text::Errorf("invalid target directory: %w", abs.error());
  // The constructor is private and open to this friend function only, so std::make_unique could
  // not call it.
  return std::unique_ptr<Builder>(new Builder(std::move(*abs), std::move(fetcher), std::move(registryClient)));
}

// Expects mu_ to be held, because both a failed pass and Close empty targetDir_ under that lock.
// The Add operation that gets true returns no diagnostics, so the log line is the only sign of the
// refusal.
bool Builder::closedForAdd(const char* op) const {
  if (!targetDir_.empty()) return false;
  // A caller that goes on adding after a failed pass is at fault, but must
  // not bring the process down: the builder stays as it is.
  stdlog::Default().Printf("[ERROR] %s on closed sourcebundle.Builder", op);
  return true;
}

template <class Queue>
Diagnostics Builder::queueThenResolve(const context::Context& ctx, const char* op, const Queue& queue) {
  {
    // The lock is released between queueing and resolving. Another thread's pass may take this
    // item in first; its diagnostics then go to that thread's caller, and the pass below finds
    // nothing left to do for it.
    std::lock_guard<std::mutex> lock(mu_);
    if (closedForAdd(op) || !queue()) return {};
  }
  // Held for the entire pass, and std::mutex is not recursive. The fetcher, the registry client,
  // finders and tracer callbacks must therefore not call Add operations or Close on this builder;
  // finders queue work through their Dependencies object instead.
  std::lock_guard<std::mutex> lock(mu_);
  return resolvePending(ctx);
}

Diagnostics Builder::AddRemoteSource(const context::Context& ctx, const sourceaddrs::RemoteSource& src,
                                     const DependencyFinderPtr& finder) {
  return queueThenResolve(ctx, "AddRemoteSource", [&] {
    remoteArtifact item{src, finder};
    // The key is the source address together with the finder's identity, so the same source with
    // another finder is queued again. An equal item that is still waiting in the queue is not
    // noticed here; analyzeRemote catches it.
    if (analyzed_.count(item) != 0) return false;
    pendingRemote_.push_back(std::move(item));
    return true;
  });
}

Diagnostics Builder::AddRegistrySource(const context::Context& ctx, const sourceaddrs::RegistrySource& src,
                                       const VersionSet& versions, const DependencyFinderPtr& finder) {
  return queueThenResolve(ctx, "AddRegistrySource", [&] {
    // No duplicate check is possible yet, as the remote address is known only after a version has
    // been selected. Repeats are cheap, because the version list and the resolved address are
    // remembered, and analyzeRemote drops the repeated analysis.
    pendingRegistry_.push_back({src, versions, finder});
    return true;
  });
}

Diagnostics Builder::AddComponentSource(const context::Context& ctx, const sourceaddrs::ComponentSource& src,
                                        const VersionSet& versions, const DependencyFinderPtr& finder) {
  return queueThenResolve(ctx, "AddComponentSource", [&] {
    pendingComponent_.push_back({src, versions, finder});
    return true;
  });
}

Diagnostics Builder::resolvePending(const context::Context& ctx) {
  Diagnostics diags;
  if (targetDir_.empty()) {
    // Closed between queueing and this pass: what was queued is dropped,
    // so nothing changes behind a Close that already read the state.
    pendingRemote_.clear();
    pendingRegistry_.clear();
    pendingComponent_.clear();
    return diags;
  }
  // tracerValue has to stay in scope for the pass, since tracer is a plain pointer to the object
  // it holds. The pointer is null when the context carries no tracer.
  auto tracerValue = ctx.Value(&kTracerKey);
  const BuildTracer* tracer = static_cast<const BuildTracer*>(tracerValue.get());

  // Analysing a remote package can refill any of the queues, hence the outer loop. If remote
  // package A depends on registry module M, the first round analyses A and queues M, and the
  // second resolves M to a remote source and analyses that.
  while (!pendingRegistry_.empty() || !pendingComponent_.empty() || !pendingRemote_.empty()) {
    while (!pendingRegistry_.empty()) {
      registryArtifact item = std::move(pendingRegistry_.back());
      pendingRegistry_.pop_back();
      auto real = findRegistryPackageSource(ctx, tracer, item.sourceAddr, item.versions);
      if (!real.ok()) {
        diags.push_back(errorDiagnostic("Cannot resolve module registry package",
                                        text::Sprintf("Error resolving module registry source %s: %s.",
                                                      item.sourceAddr.String(), real.error().Text())));
        continue;
      }
      // The finder moves on with the resolved address, so the package is analysed just as if it
      // had been added as a remote source.
      pendingRemote_.push_back({std::move(*real), std::move(item.depFinder)});
    }
    while (!pendingComponent_.empty()) {
      componentArtifact item = std::move(pendingComponent_.back());
      pendingComponent_.pop_back();
      auto real = findComponentPackageSource(ctx, item.sourceAddr, item.versions);
      if (!real.ok()) {
        diags.push_back(errorDiagnostic("Cannot resolve component registry package",
                                        text::Sprintf("Error resolving component registry source %s: %s.",
                                                      item.sourceAddr.String(), real.error().Text())));
        continue;
      }
      pendingRemote_.push_back({std::move(*real), std::move(item.depFinder)});
    }
    while (!pendingRemote_.empty()) {
      // Taken out of the queue before the work starts: analyzeRemote may push onto this same
      // vector, and a reference to its last element would not survive a reallocation.
      remoteArtifact item = std::move(pendingRemote_.back());
      pendingRemote_.pop_back();
      analyzeRemote(ctx, tracer, item, diags);
    }
  }

  // One failed item is enough to close the builder, but only after the queues have been worked
  // off, so the caller sees the diagnostics of the whole pass. Diagnostics that are not errors
  // leave it open.
  if (diags.HasErrors()) targetDir_.clear();
  return diags;
}

void Builder::analyzeRemote(const context::Context& ctx, const BuildTracer* tracer, const remoteArtifact& item,
                            Diagnostics& diags) {
  const RemotePackage& pkg = item.sourceAddr.Package();
  auto installFailed = [&](const errors::Error& err) {
    diags.push_back(errorDiagnostic("Cannot install source package",
                                    text::Sprintf("Error installing %s: %s.", pkg.String(), err.Text())));
  };
  // Installation goes by package, analysis by full source address and finder. Two sub-paths of one
  // package thus share a directory but are each analysed.
  auto dir = ensureRemotePackage(ctx, tracer, pkg);
  if (!dir.ok()) return installFailed(dir.error());
  // Stops a repeated item, and with it a dependency cycle: if A leads to B and B back to A with
  // the same finder, the second A ends here. The check follows the installation step, so the
  // tracer still hears that the package was already there.
  if (analyzed_.count(item) != 0) return;
  if (!item.depFinder) {
    // Nothing to analyse the package with: it is only installed.
    analyzed_.insert(item);
    return;
  }
  // Opened at the package's own directory, not at its sub-path; the finder is given the sub-path
  // separately.
  auto root = osfs::Root::Open(targetDir_ + "/" + *dir);
  if (!root.ok()) return installFailed(root.error());

  const std::string base = item.sourceAddr.String();
  // The callbacks push straight onto the queues without locking, because this thread already holds
  // mu_ through the pass. The loop in resolvePending picks the new items up after this call.
  Dependencies deps(
      item.sourceAddr,
      [this](const RemoteSource& src, const DependencyFinderPtr& finder) { pendingRemote_.push_back({src, finder}); },
      [this](const sourceaddrs::RegistrySource& src, const VersionSet& versions, const DependencyFinderPtr& finder) {
        pendingRegistry_.push_back({src, versions, finder});
      },
      [this](const sourceaddrs::ComponentSource& src, const VersionSet& versions, const DependencyFinderPtr& finder) {
        pendingComponent_.push_back({src, versions, finder});
      },
      [&diags, &base](const errors::Error& err) {
        // Goes directly into diags, so unlike the finder's own results it is neither wrapped with
        // the package nor passed to the tracer's Diagnostics callback.
        diags.push_back(errorDiagnostic("Invalid relative source address",
                                        text::Sprintf("Invalid relative path from %s: %s.", base, err.Text())));
      });
  const osfs::Root& fsys = *root;
  Diagnostics found = item.depFinder->FindDependencies(fsys, item.sourceAddr.SubPath(), deps);
  // The callbacks refer to base and diags and count on mu_ being held, so they must not be used
  // once the analysis is over.
  deps.disable();
  // Recorded even if the finder reported errors, so the same problems are not reported twice. A
  // failed installation returns earlier and leaves no record.
  analyzed_.insert(item);

  Diagnostics wrapped;
  for (auto& d : found) {
    // Null entries from a finder are dropped; the others are tied to the package they were found
    // in.
    if (d) wrapped.push_back(std::make_shared<diagnosticInSourcePackage>(std::move(d), pkg));
  }
  if (tracer != nullptr && !wrapped.empty()) trace(tracer->Diagnostics, ctx, wrapped);
  diags.insert(diags.end(), wrapped.begin(), wrapped.end());
}

errors::Result<RemoteSource> Builder::findRegistryPackageSource(const context::Context& ctx,
                                                                const BuildTracer* tracer,
                                                                const sourceaddrs::RegistrySource& src,
                                                                const VersionSet& allowed) {
  const BuildTracer& t = tracer != nullptr ? *tracer : noTracer();
  const zvaddr::ModulePackage& pkg = src.Package();

  // The list is requested once per package and kept in the registry's order for the builder's
  // lifetime, while sorting is done on a copy for each lookup. A failed request stores nothing, so
  // the next item for the package asks again.
  auto cached = registryPackageVersions_.find(pkg);
  std::vector<Version> sorted;
  if (cached != registryPackageVersions_.end()) {
    sorted = sortedVersions(cached->second);
    trace(t.RegistryPackageVersionsAlready, ctx, pkg, sorted);
  } else {
    // Success and failure are reported with the context that the Start callback may have supplied,
    // which lets a tracer pair them with their request.
    context::Context rctx = traceStart(t.RegistryPackageVersionsStart, ctx, pkg);
    auto resp = registryClient_->ModulePackageVersions(rctx, pkg);
    if (!resp.ok()) {
      trace(t.RegistryPackageVersionsFailure, rctx, pkg, resp.error());
      return text::Errorf("failed to query available versions for %s: %w", pkg.String(), resp.error());
    }
    cached = registryPackageVersions_.emplace(pkg, std::move(resp->Versions)).first;
    sorted = sortedVersions(cached->second);
    trace(t.RegistryPackageVersionsSuccess, rctx, pkg, sorted);
  }

  auto selected = newestAllowed(sorted, allowed);
  if (!selected)
    return text::Errorf("no available version of %s matches the specified version constraint", pkg.String());

  // Keyed by the selected version, not by the version set: two different sets that settle on the
  // same version share one answer.
  registryPackageVersion key{pkg, *selected};
  if (auto known = content_.resolvedRegistry.find(key); known != content_.resolvedRegistry.end()) {
    trace(t.RegistryPackageSourceAlready, ctx, pkg, *selected, known->second);
    // The stored address is the registry's plain answer. The key covers only package and version,
    // so the final address has to be worked out from src anew each time.
    return src.FinalSourceAddr(known->second);
  }
  context::Context sctx = traceStart(t.RegistryPackageSourceStart, ctx, pkg, *selected);
  auto resp = registryClient_->ModulePackageSourceAddr(sctx, pkg, *selected);
  if (!resp.ok()) {
    trace(t.RegistryPackageSourceFailure, sctx, pkg, *selected, resp.error());
    return text::Errorf("failed to find real source address for %s %s: %w", pkg.String(), selected->String(),
                        resp.error());
  }
  // Copied, not moved, since the address is still needed for the trace call and the result.
  content_.resolvedRegistry[key] = resp->SourceAddr;
  std::optional<RegistryVersionDeprecation> deprecation;
  for (const auto& info : cached->second) {
    if (info.Version.Compare(*selected) != 0) continue;
    if (info.Deprecation)
      deprecation = RegistryVersionDeprecation{selected->String(), info.Deprecation->Reason, info.Deprecation->Link};
    break;
  }
  // An entry is written for each newly resolved version, and it is empty when no deprecation was
  // found.
  content_.packageVersionDeprecations[key] = std::move(deprecation);
  trace(t.RegistryPackageSourceSuccess, sctx, pkg, *selected, resp->SourceAddr);
  return src.FinalSourceAddr(resp->SourceAddr);
}

errors::Result<RemoteSource> Builder::findComponentPackageSource(const context::Context& ctx,
                                                                 const sourceaddrs::ComponentSource& src,
                                                                 const VersionSet& allowed) {
  // Follows the same two steps as findRegistryPackageSource, first the version list and then the
  // address, each with its own store. It takes no tracer, as BuildTracer has no callbacks for
  // component packages, and records no deprecation, as ComponentPackageInfo carries none.
  const zvaddr::ComponentPackage& pkg = src.Package();

  auto cached = componentPackageVersions_.find(pkg);
  if (cached == componentPackageVersions_.end()) {
    auto resp = registryClient_->ComponentPackageVersions(ctx, pkg);
    if (!resp.ok()) return text::Errorf("failed to query available versions for %s: %w", pkg.String(), resp.error());
    cached = componentPackageVersions_.emplace(pkg, std::move(resp->Versions)).first;
  }

  auto selected = newestAllowed(sortedVersions(cached->second), allowed);
  if (!selected) return text::Errorf("no available version of %s matches the given constraints", pkg.String());

  componentPackageVersion key{pkg, *selected};
  if (auto known = content_.resolvedComponent.find(key); known != content_.resolvedComponent.end())
    return src.FinalSourceAddr(known->second);
  auto resp = registryClient_->ComponentPackageSourceAddr(ctx, pkg, *selected);
  if (!resp.ok())
    return text::Errorf("failed to find real source address for %s %s: %w", pkg.String(), selected->String(),
                        resp.error());
  content_.resolvedComponent[key] = resp->SourceAddr;
  return src.FinalSourceAddr(resp->SourceAddr);
}

errors::Result<std::string> Builder::ensureRemotePackage(const context::Context& ctx, const BuildTracer* tracer,
                                                         const RemotePackage& pkg) {
  const BuildTracer& t = tracer != nullptr ? *tracer : noTracer();
  // Only successful installations are found here. A package that failed is tried again if another
  // item in the same pass needs it, and yields another diagnostic.
  if (auto known = content_.remotePackageDirs.find(pkg); known != content_.remotePackageDirs.end()) {
    trace(t.RemotePackageDownloadAlready, ctx, pkg);
    return known->second;
  }
  context::Context fctx = traceStart(t.RemotePackageDownloadStart, ctx, pkg);
  auto dir = installRemotePackage(fctx, pkg);
  if (dir.ok()) {
    trace(t.RemotePackageDownloadSuccess, fctx, pkg);
  } else {
    trace(t.RemotePackageDownloadFailure, fctx, pkg, dir.error());
  }
  return dir;
}

errors::Result<std::string> Builder::installRemotePackage(const context::Context& ctx, const RemotePackage& pkg) {
  // Created inside the target directory so that the rename below stays on one file system; a
  // rename across file systems fails. mkdtemp overwrites the six X characters in place, after
  // which workDir holds the real name.
  std::string workDir = targetDir_ + "/.tmp-XXXXXX";
  if (::mkdtemp(workDir.data()) == nullptr)
    return text::Errorf("failed to create new package directory: %w", errors::PathErrno("mkdirtemp", workDir, errno));

  // From here on a failure leaves the working directory behind.
  auto fetched = fetcher_->FetchSourcePackage(ctx, pkg.SourceType(), pkg.URL(), workDir);
  if (!fetched.ok()) return text::Errorf("failed to fetch package: %w", fetched.error());
  // May be stored ahead of the remaining steps: if one of them fails, the resulting error
  // diagnostic closes the builder, and no manifest is written from this entry.
  if (fetched->PackageMeta) content_.remotePackageMeta[pkg] = *fetched->PackageMeta;

  // Loaded from the fetched files before anything is deleted, as the pruning may remove the ignore
  // file too.
  auto rules = ignorefiles::LoadPackageIgnoreRules(workDir);
  if (!rules.ok()) return text::Errorf("invalid .zorvathignore file: %w", rules.error());
  if (auto err = preparePackageDir(workDir, **rules); !err.ok())
    return text::Errorf("failed to prepare package directory: %#w", err);

  // Must come after the pruning, so that the name reflects only the files that stay. Two packages
  // that differ in ignored files alone then get the same directory.
  auto digest = PackageDigest(workDir);
  if (!digest.ok()) return text::Errorf("failed to calculate package checksum: %w", digest.error());
  auto name = PackageDirName(*digest);
  if (!name.ok()) return text::Errorf("package has invalid checksum: %w", name.error());

  const std::string finalDir = targetDir_ + "/" + *name;
  auto existing = osfs::Lstat(finalDir);
  // The same content is already in place, perhaps from another package address, so the new copy is
  // dropped and both addresses share the directory. Lstat does not follow links, so a symbolic
  // link of that name does not count as a directory. When nothing is there, Lstat fails and the
  // rename runs.
  if (existing.ok() && existing->IsDir()) {
    if (auto err = removeAll(workDir); !err.ok()) return text::Errorf("failed to clean temporary directory: %w", err);
  } else if (::rename(workDir.c_str(), finalDir.c_str()) != 0) {
    return text::Errorf("failed to place final package directory: %w",
                        errors::PathErrno("rename", workDir + " " + finalDir, errno));
  }
  // Recorded only once the directory is in place, so a failed placement
  // never leaves the package pointing at a directory that does not exist.
  content_.remotePackageDirs[pkg] = *name;
  return std::move(*name);
}

errors::Result<std::shared_ptr<const Bundle>> Builder::Close() {
  std::string dir;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (targetDir_.empty()) return errors::New("Close on already-closed sourcebundle.Builder");
    // Takes the path and marks the builder closed in one step under the lock. This holds even if a
    // later step fails, so Close cannot be repeated; after a pass with an error it is refused
    // above.
    dir.swap(targetDir_);
  }
  // No pass changes the state of a closed builder, so it is read unlocked.
  if (auto err = writeManifest(dir + "/" + kManifestFilename, content_); !err.ok())
    return text::Errorf("failed to generate source bundle manifest: %w", err);
  // Opened from the directory just written, so the caller gets the bundle as it stands on disk,
  // not one built from the state in memory.
  auto bundle = OpenDir(dir);
  if (!bundle.ok()) return text::Errorf("failed to open bundle after Close: %w", bundle.error());
  return *bundle;
}

}  // namespace sourcebundle
