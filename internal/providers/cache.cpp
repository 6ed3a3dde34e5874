/*
 * Turns the requirements of the stack files into lock entries, then asks the engine to download
 * the locked providers and folds the reported checksums back in. BuildCache makes two passes over
 * the caller's locks: the first adds or replaces entries, the second walks the result, so it also
 * fetches what was just chosen. The diagnostics gathered on the way steer the first pass too,
 * since an error among them stops new choices. Changes to the locks are made in place and stay
 * when errors are returned.
 */
#include "internal/providers/cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/semver/semver.h"
#include "platform/stdlog/stdlog.h"
#include "platform/text/format.h"
#include "zorvath/configs/parser.h"

namespace providers {

namespace {

namespace pkgs = zorvath1::packages;
using diagnostics::Diagnostics;

Diagnostics incompatible(std::string detail, const vexl::Range& subject) {
  return Diagnostics().Append(vexl::Diagnostic{.Severity = vexl::DiagError,
                                               .Summary = "Incompatible version constraint",
                                               .Detail = std::move(detail),
                                               .Subject = subject});
}

// Makes dir and every missing parent, each with mode 0777 before the mask.
errors::Error mkdirAll(const std::string& dir) {
  // Each i that ends a path part gives one prefix: ".zorvath/providers" makes ".zorvath" at i = 8
  // and the whole path at i = 18. Starting at 1 keeps a leading slash from giving an empty part.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    return errors::PathErrno("mkdir", part, errno);
  }
  // EEXIST passed above also when a plain file has the name, so the final path must still prove to
  // be a directory. stat follows links, so a link to a directory is accepted.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return errors::PathErrno("stat", dir, errno);
  if (!S_ISDIR(st.st_mode)) return errors::NewPathError("mkdir", dir, errors::FromErrno(ENOTDIR));
  return nullptr;
}

// The newest of the engine's versions that allowed has; of equal
// precedence the one listed last. Texts that do not parse are skipped.
std::optional<semver::Version> newestAllowed(const zvaddr::Provider& addr,
                                             const google::protobuf::RepeatedPtrField<std::string>& versions,
                                             const semver::Set& allowed) {
  std::optional<semver::Version> best;
  for (const auto& text : versions) {
    auto v = semver::ParseExact(text);
    if (!v.ok()) {
      stdlog::Printf("[WARN] provider %s: ignoring the version %q the engine listed: %s", addr.String(), text,
                     v.error().Text());
      continue;
    }
    // Build metadata has no part in precedence: 1.0.0+a and then 1.0.0+b compare as 0, and >=
    // moves best on to 1.0.0+b where > would keep the first.
    if (allowed.Has(*v) && (!best || v->Compare(*best) >= 0)) best = *v;
  }
  return best;
}

}  // namespace

Diagnostics BuildCache(const context::Context& ctx, rpcapi::Client& client, LockFile& locks, configs::Files& files,
                       const std::vector<std::string>& platforms, const BuildCacheCallbacks* callbacks, bool upgrade,
                       const std::string& engineCacheDir) {
  // 1. Missing callbacks do nothing.
  auto onLock = [callbacks](const zvaddr::Provider& addr, const ProviderHashes* entry) {
    if (callbacks != nullptr && callbacks->OnProviderLock) callbacks->OnProviderLock(addr, entry);
  };
  auto onFetch = [callbacks](const zvaddr::Provider& addr, const ProviderHashes* entry) {
    if (callbacks != nullptr && callbacks->OnFetchingProvider) callbacks->OnFetchingProvider(addr, entry);
  };

  // 2. The requirements of the stack files.
  auto [required, diags] = configs::BuildRequiredProviders(".", files);
  // Returns before locks, the disk or the callbacks are touched. Warnings alone do not stop the
  // run and stay at the front of the result.
  if (diags.HasErrors()) return diags;
  auto packages = client.Packages();

  // 3. A version for each required provider.
  for (const auto& [name, req] : required) {
    const zvaddr::Provider& addr = req.Source;
    if (addr.IsBuiltIn()) continue;
    const semver::Set allowed = semver::MeetingConstraints(req.Constraints);
    // With upgrade on, an existing entry is passed over here but not erased: if no new version is
    // found, it stays in locks and is still fetched below.
    if (auto it = locks.find(addr); it != locks.end() && !upgrade) {
      if (allowed.Has(it->second->Version)) {
        onLock(addr, it->second.get());
        continue;
      }
      // The rejected entry stays in locks and is downloaded as it is; the error also keeps later
      // providers from getting a new version.
      diags = diags.Append(incompatible(
          text::Sprintf("The provider %q is locked at version %q, which does not satisfy the current version "
                        "constraints. To proceed, either run with the -upgrade flag to select the latest compatible "
                        "version based on the constraints, or update the version constraints to allow the "
                        "currently locked version.",
                        addr.ForDisplay(), it->second->Version.String()),
          req.ConstraintsRange));
      continue;
    }
    onLock(addr, nullptr);
    pkgs::ProviderPackageVersions_Request vreq;
    vreq.set_source_addr(addr.String());
    auto answer = packages->ProviderPackageVersions(ctx, vreq);
    if (!answer.ok()) {
      diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to retrieve provider versions",
                                                    "Failed to retrieve provider versions for provider %q: %s.",
                                                    addr.ForDisplay(), answer.error().Text()));
      continue;
    }
    diags = diags.Append(answer->diagnostics());
    // Tests everything gathered so far, not just this answer, so an error of an earlier provider
    // also stops this one, after its versions were asked for.
    if (diags.HasErrors()) continue;
    auto chosen = newestAllowed(addr, answer->versions(), allowed);
    if (!chosen) {
      diags = diags.Append(
          incompatible(text::Sprintf("The provider %q has no available versions that match the requested constraint.",
                                     addr.ForDisplay()),
                       req.ConstraintsRange));
      continue;
    }
    // A fresh object takes the place of the old one, so no earlier checksum is carried over, even
    // when the same version is chosen again.
    locks[addr] = std::make_shared<ProviderHashes>(ProviderHashes{.Version = *chosen, .Hashes = {}});
  }

  // 4. The cache directory, before any download.
  if (auto err = mkdirAll(std::string(kProviderCacheDir)); !err.ok()) {
    return diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to create provider cache directory",
                                                 "Failed to create provider cache directory (.zorvath/providers): %s",
                                                 err.Text()));
  }

  // 5. Every entry fetched, its checksums merged.
  for (const auto& [addr, entry] : locks) {
    onFetch(addr, entry.get());
    pkgs::FetchProviderPackage_Request freq;
    freq.set_cache_dir(engineCacheDir);
    freq.set_source_addr(addr.String());
    freq.set_version(entry->Version.String());
    for (const auto& p : platforms) freq.add_platforms(p);
    for (const auto& h : entry->Hashes) freq.add_hashes(h);
    auto answer = packages->FetchProviderPackage(ctx, freq);
    if (!answer.ok()) {
      diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to download provider",
                                                    "Failed to download provider %q@%s: %s.", addr.ForDisplay(),
                                                    entry->Version.String(), answer.error().Text()));
      continue;
    }
    // Errors in the answer do not end the merge: results that carry a provider still add their
    // checksums to the entry.
    diags = diags.Append(answer->diagnostics());
    for (const auto& result : answer->results()) {
      diags = diags.Append(result.diagnostics());
      // A result without a provider has given its diagnostics above and has no checksums to merge.
      if (!result.has_provider()) continue;
      entry->AddHash(std::vector<std::string>(result.provider().hashes().begin(), result.provider().hashes().end()));
    }
  }
  return diags;
}

}  // namespace providers
