/*
 * Turns manifest bytes into the lookup tables of a Bundle and answers path, address and version
 * queries from them. OpenDir reads the manifest and hands its bytes to bundleFromManifest, which
 * fills the tables and gives the bundle out as const only once each entry has parsed. A registry
 * or component query takes two steps: package and version give a remote source, and that source's
 * package gives a directory name under the root. SourceForLocalPath goes the other way by scanning
 * the directory table. Path queries do not check that the files exist; after loading, only
 * WriteArchive reads the bundle's contents.
 */
#include "lib/sourcebundle/bundle.h"

#include <algorithm>

#include "lib/slug/slug.h"
#include "lib/sourcebundle/digest.h"
#include "lib/sourcebundle/subpath.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "platform/unicode/utf8.h"

namespace sourcebundle {

namespace {

// The name is joined to the root as one path element, so "", ".", ".." and "a/b" are refused: they
// would name the root, its parent or something deeper. SourceForLocalPath also depends on this,
// since it compares the name with the first element of a path.
bool validDirName(std::string_view name) {
  return unicode::ValidString(name) && !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos;
}

// Shared by modules and components, which differ in package type, parser and the word used in
// errors. It returns at the first bad entry with the tables partly filled, so the caller must drop
// the bundle on error.
template <class Package, class Parse>
errors::Error readRegistryEntries(const std::vector<manifestRegistryMeta>& entries, const char* kind, Parse&& parse,
                                  std::map<Package, std::map<sourceaddrs::Version, sourceaddrs::RemoteSource>>& sources,
                                  std::map<Package, std::map<sourceaddrs::Version,
                                                             std::shared_ptr<const RegistryVersionDeprecation>>>* deps) {
  for (const auto& entry : entries) {
    auto pkg = parse(entry.SourceAddr);
    if (!pkg.ok()) return text::Errorf("invalid %s package address %q: %w", kind, entry.SourceAddr, pkg.error());
    // Entries that repeat a package add to the same table. An entry without versions still creates
    // an empty one, so its package is listed.
    auto& table = sources[*pkg];
    for (const auto& [versionText, rv] : entry.Versions) {
      auto version = sourceaddrs::ParseVersion(versionText);
      if (!version.ok())
        return text::Errorf("invalid %s package version %q: %w", kind, versionText, version.error());
      // A version without a deprecation gets a null pointer, which also clears one left by an
      // earlier entry for the same version.
      if (deps != nullptr) {
        (*deps)[*pkg][*version] =
            rv.Deprecation ? std::make_shared<const RegistryVersionDeprecation>(*rv.Deprecation) : nullptr;
      }
      auto src = sourceaddrs::ParseRemoteSource(rv.SourceAddr);
      if (!src.ok()) return text::Errorf("invalid %s package source address %q: %w", kind, rv.SourceAddr, src.error());
      table[*version] = *src;
    }
  }
  return nullptr;
}

// Orders by address text, so listings do not depend on how the key type compares itself inside the
// map.
template <class Map>
auto sortedKeys(const Map& m) {
  std::vector<typename Map::key_type> out;
  for (const auto& [k, v] : m) out.push_back(k);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.String() < b.String(); });
  return out;
}

// Orders by version precedence, not by text: 1.9.0 comes before 1.10.0. An unknown package gives
// an empty list, the same answer as a package with no versions.
template <class Map, class Key>
std::vector<sourceaddrs::Version> versionsOf(const Map& m, const Key& pkg) {
  std::vector<sourceaddrs::Version> out;
  auto it = m.find(pkg);
  if (it == m.end()) return out;
  for (const auto& [v, src] : it->second) out.push_back(v);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Compare(b) < 0; });
  return out;
}

// The source means something only when the bool is true; on a miss it is just a
// default-constructed placeholder.
template <class Map, class Key>
std::pair<sourceaddrs::RemoteSource, bool> sourceOf(const Map& m, const Key& pkg, const sourceaddrs::Version& v) {
  auto it = m.find(pkg);
  if (it == m.end()) return {sourceaddrs::RemoteSource(), false};
  auto vit = it->second.find(v);
  if (vit == it->second.end()) return {sourceaddrs::RemoteSource(), false};
  return {vit->second, true};
}

}  // namespace

errors::Result<std::shared_ptr<const Bundle>> bundleFromManifest(std::string rootDir, std::string_view data) {
  // The constructor is private, so make_shared could not call it; this function is a friend and
  // can use new.
  std::shared_ptr<Bundle> b(new Bundle());
  b->rootDir_ = std::move(rootDir);
  // The hash covers the raw bytes, so a change of whitespace alone gives another checksum even
  // though the tables come out equal.
  b->manifestChecksum_ = sha256Hex(data);
  auto root = decodeManifest(data);
  if (!root.ok()) return text::Errorf("invalid manifest: %w", root.error());
  // A manifest that leaves the version out decodes to 0 and is refused here too.
  if (root->FormatVersion != 1) return text::Errorf("invalid manifest: unsupported format version %d", root->FormatVersion);

  for (const auto& p : root->Packages) {
    if (!validDirName(p.LocalDir)) return text::Errorf("invalid package directory name %q", p.LocalDir);
    auto pkg = sourceaddrs::ParseRemotePackage(p.SourceAddr);
    if (!pkg.ok()) return text::Errorf("invalid remote package address %q: %w", p.SourceAddr, pkg.error());
    // Several addresses may share one directory. If an address is repeated, its last directory
    // wins.
    b->remotePackageDirs_[*pkg] = p.LocalDir;
    // The commit id decides whether there is metadata: a message without an id is dropped, and
    // RemotePackageMeta then returns null.
    if (!p.Meta.GitCommitID.empty()) {
      b->remotePackageMeta_[*pkg] = std::make_shared<const PackageMeta>(p.Meta.GitCommitID, p.Meta.GitCommitMessage);
    }
  }
  // A source whose package has no directory entry is accepted here; the gap shows only when a
  // local path is asked for.
  if (auto err = readRegistryEntries<zvaddr::ModulePackage>(
          root->RegistryMeta, "registry", [](const std::string& s) { return sourceaddrs::ParseRegistryPackage(s); },
          b->registryPackageSources_, &b->registryPackageVersionDeprecations_);
      !err.ok())
    return err;
  if (auto err = readRegistryEntries<zvaddr::ComponentPackage>(
          root->ComponentMeta, "component",
          [](const std::string& s) { return sourceaddrs::ParseComponentPackage(s); }, b->componentPackageSources_,
          nullptr);
      !err.ok())
    return err;
  return std::shared_ptr<const Bundle>(std::move(b));
}

errors::Result<std::shared_ptr<const Bundle>> OpenDir(const std::string& path) {
  auto abs = osfs::Abs(path);
  if (!abs.ok()) return text::Errorf("cannot resolve base directory: %w", abs.error());
  // Cleaning turns "/tmp/b/./" into "/tmp/b", the form that later joins and relative-path lookups
  // start from.
  std::string rootDir = slashpath::Clean(*abs);
  // Declared outside the block because bundleFromManifest takes only a view of these bytes, while
  // the root handle is needed just for the read.
  std::string data;
  {
    auto root = osfs::Root::Open(rootDir);
    if (!root.ok()) return text::Errorf("cannot open bundle root directory %q: %w", rootDir, root.error());
    // Reading through the root makes a manifest that is a link out of the directory fail instead
    // of being followed.
    auto bytes = root->ReadFile(kManifestFilename);
    if (!bytes.ok()) return text::Errorf("cannot read manifest: %w", bytes.error());
    data = std::move(*bytes);
  }
  return bundleFromManifest(std::move(rootDir), data);
}

errors::Result<std::string> Bundle::LocalPathForSource(const sourceaddrs::FinalSource& src) const {
  // Each alternative must yield the same type for visit, hence the declared return type. The last
  // branch takes whatever is not named above it, so a new kind of source needs its own branch.
  return std::visit(
      [&](const auto& s) -> errors::Result<std::string> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, sourceaddrs::LocalSource>) {
          return s.RelativePath();
        } else if constexpr (std::is_same_v<T, sourceaddrs::RemoteSource>) {
          return LocalPathForRemoteSource(s);
        } else if constexpr (std::is_same_v<T, sourceaddrs::RegistrySourceFinal>) {
          return LocalPathForFinalRegistrySource(s);
        } else {
          return LocalPathForFinalComponentSource(s);
        }
      },
      src);
}

// With root "/b", directory "X" and sub-path "modules/x" the result is "/b/X/modules/x"; an empty
// sub-path gives "/b/X".
errors::Result<std::string> Bundle::LocalPathForRemoteSource(const sourceaddrs::RemoteSource& src) const {
  auto it = remotePackageDirs_.find(src.Package());
  if (it == remotePackageDirs_.end()) return text::Errorf("source bundle does not include %s", src.Package().String());
  return slashpath::Join({rootDir_, it->second, src.SubPath()});
}

template <class Source, class Tables>
errors::Result<std::string> Bundle::localPathForRegistryLike(const Source& src, const sourceaddrs::Version& version,
                                                             const Tables& tables) const {
  auto it = tables.find(src.Package());
  if (it == tables.end()) return text::Errorf("source bundle does not include %s", src.Package().String());
  auto vit = it->second.find(version);
  if (vit == it->second.end())
    return text::Errorf("source bundle does not include %s v%s", src.Package().String(), version.String());
  // The table's source may have a sub-path of its own, which goes before the caller's:
  // "a.git//modules" asked for with "//sub" ends in "modules/sub".
  return LocalPathForRemoteSource(src.FinalSourceAddr(vit->second));
}

errors::Result<std::string> Bundle::LocalPathForRegistrySource(const sourceaddrs::RegistrySource& src,
                                                               const sourceaddrs::Version& version) const {
  return localPathForRegistryLike(src, version, registryPackageSources_);
}

errors::Result<std::string> Bundle::LocalPathForFinalRegistrySource(const sourceaddrs::RegistrySourceFinal& src) const {
  return LocalPathForRegistrySource(src.Unversioned(), src.SelectedVersion());
}

errors::Result<std::string> Bundle::LocalPathForComponentSource(const sourceaddrs::ComponentSource& src,
                                                                const sourceaddrs::Version& version) const {
  return localPathForRegistryLike(src, version, componentPackageSources_);
}

errors::Result<std::string> Bundle::LocalPathForFinalComponentSource(
    const sourceaddrs::ComponentSourceFinal& src) const {
  return LocalPathForComponentSource(src.Unversioned(), src.SelectedVersion());
}

errors::Result<sourceaddrs::FinalSource> Bundle::SourceForLocalPath(const std::string& path) const {
  auto abs = osfs::Abs(path);
  if (!abs.ok()) return text::Errorf("can't determine absolute path for %q: %w", path, abs.error());
  auto notOurs = [&] { return text::Errorf("path %q does not belong to the source bundle", *abs); };
  auto rel = slashpath::Rel(rootDir_, *abs);
  if (!rel.ok()) return notOurs();
  std::string clean = slashpath::Clean(*rel);
  // "." is the root itself, which belongs to no package. Cleaning comes first so that "X/a/../f"
  // is judged and split as "X/f".
  if (clean == "." || !validSubPath(clean)) return notOurs();
  // "X/a/f" splits into directory "X" and sub-path "a/f". Without a slash the whole text is the
  // directory and the sub-path is empty.
  size_t slash = clean.find('/');
  std::string dir = clean.substr(0, slash);
  std::string sub = slash == std::string::npos ? "" : clean.substr(slash + 1);
  const sourceaddrs::RemotePackage* best = nullptr;
  size_t bestLen = 0;
  for (const auto& [pkg, name] : remotePackageDirs_) {
    if (name != dir) continue;
    size_t len = pkg.String().size();
    // When packages share a directory the shortest address wins; the strict comparison keeps the
    // first in map order on a tie, so the answer is stable.
    if (best == nullptr || len < bestLen) {
      best = &pkg;
      bestLen = len;
    }
  }
  if (best == nullptr) return notOurs();
  return sourceaddrs::FinalSource(best->SourceAddr(sub));
}

std::vector<sourceaddrs::RemotePackage> Bundle::RemotePackages() const { return sortedKeys(remotePackageDirs_); }

std::shared_ptr<const PackageMeta> Bundle::RemotePackageMeta(const sourceaddrs::RemotePackage& pkg) const {
  auto it = remotePackageMeta_.find(pkg);
  return it == remotePackageMeta_.end() ? nullptr : it->second;
}

std::vector<zvaddr::ModulePackage> Bundle::RegistryPackages() const { return sortedKeys(registryPackageSources_); }

std::vector<sourceaddrs::Version> Bundle::RegistryPackageVersions(const zvaddr::ModulePackage& pkg) const {
  return versionsOf(registryPackageSources_, pkg);
}

// Null can mean an unknown package, an unknown version or one that is not deprecated;
// RegistryPackageSourceAddr tells whether the version exists.
std::shared_ptr<const RegistryVersionDeprecation> Bundle::RegistryPackageVersionDeprecation(
    const zvaddr::ModulePackage& pkg, const sourceaddrs::Version& version) const {
  auto it = registryPackageVersionDeprecations_.find(pkg);
  if (it == registryPackageVersionDeprecations_.end()) return nullptr;
  auto vit = it->second.find(version);
  return vit == it->second.end() ? nullptr : vit->second;
}

std::pair<sourceaddrs::RemoteSource, bool> Bundle::RegistryPackageSourceAddr(const zvaddr::ModulePackage& pkg,
                                                                             const sourceaddrs::Version& version) const {
  return sourceOf(registryPackageSources_, pkg, version);
}

std::vector<zvaddr::ComponentPackage> Bundle::ComponentPackages() const { return sortedKeys(componentPackageSources_); }

std::vector<sourceaddrs::Version> Bundle::ComponentPackageVersions(const zvaddr::ComponentPackage& pkg) const {
  return versionsOf(componentPackageSources_, pkg);
}

std::pair<sourceaddrs::RemoteSource, bool> Bundle::ComponentPackageSourceAddr(
    const zvaddr::ComponentPackage& pkg, const sourceaddrs::Version& version) const {
  return sourceOf(componentPackageSources_, pkg, version);
}

// Packs the directory as it is on disk at the time of the call, so changes made since OpenDir go
// into the archive though the tables do not show them.
errors::Error Bundle::WriteArchive(io::Writer& w) const {
  auto packer = slug::NewPacker({slug::DereferenceSymlinks()});
  if (!packer.ok()) return text::Errorf("can't instantiate archive packer: %w", packer.error());
  auto meta = packer->Pack(rootDir_, w);
  return meta.error();
}

}  // namespace sourcebundle
