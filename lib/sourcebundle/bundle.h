// An opened source bundle: the manifest read once into lookup tables that
// answer without touching the disk. A Bundle never changes after OpenDir,
// so any number of threads may use one at once.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/sourcebundle/diagnostics.h"
#include "lib/sourcebundle/manifest.h"
#include "lib/zvaddr/packages.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace sourcebundle {

class Bundle {
 public:
  // The local path of a final source: a local source's relative path as
  // it is, else the directory of its package in the bundle with its
  // sub-path.
  errors::Result<std::string> LocalPathForSource(const sourceaddrs::FinalSource& src) const;
  errors::Result<std::string> LocalPathForRemoteSource(const sourceaddrs::RemoteSource& src) const;
  errors::Result<std::string> LocalPathForRegistrySource(const sourceaddrs::RegistrySource& src,
                                                         const sourceaddrs::Version& version) const;
  errors::Result<std::string> LocalPathForFinalRegistrySource(const sourceaddrs::RegistrySourceFinal& src) const;
  errors::Result<std::string> LocalPathForComponentSource(const sourceaddrs::ComponentSource& src,
                                                          const sourceaddrs::Version& version) const;
  errors::Result<std::string> LocalPathForFinalComponentSource(const sourceaddrs::ComponentSourceFinal& src) const;

  // The remote source whose files a local path holds (always a
  // RemoteSource).
  errors::Result<sourceaddrs::FinalSource> SourceForLocalPath(const std::string& path) const;

  // "h1:" and the SHA-256 of the manifest's bytes in hex.
  std::string ChecksumV1() const { return "h1:" + manifestChecksum_; }

  std::vector<sourceaddrs::RemotePackage> RemotePackages() const;
  // Null when the bundle knows no metadata of the package.
  std::shared_ptr<const PackageMeta> RemotePackageMeta(const sourceaddrs::RemotePackage& pkg) const;
  std::vector<zvaddr::ModulePackage> RegistryPackages() const;
  std::vector<sourceaddrs::Version> RegistryPackageVersions(const zvaddr::ModulePackage& pkg) const;
  std::shared_ptr<const RegistryVersionDeprecation> RegistryPackageVersionDeprecation(
      const zvaddr::ModulePackage& pkg, const sourceaddrs::Version& version) const;
  std::pair<sourceaddrs::RemoteSource, bool> RegistryPackageSourceAddr(const zvaddr::ModulePackage& pkg,
                                                                       const sourceaddrs::Version& version) const;
  std::vector<zvaddr::ComponentPackage> ComponentPackages() const;
  std::vector<sourceaddrs::Version> ComponentPackageVersions(const zvaddr::ComponentPackage& pkg) const;
  std::pair<sourceaddrs::RemoteSource, bool> ComponentPackageSourceAddr(const zvaddr::ComponentPackage& pkg,
                                                                        const sourceaddrs::Version& version) const;

  // Writes the whole bundle directory as a gzip tar archive, links
  // replaced by what they point to.
  errors::Error WriteArchive(io::Writer& w) const;

  // The absolute, cleaned bundle directory.
  const std::string& RootDir() const { return rootDir_; }

 private:
  friend errors::Result<std::shared_ptr<const Bundle>> OpenDir(const std::string& path);
  friend errors::Result<std::shared_ptr<const Bundle>> bundleFromManifest(std::string rootDir, std::string_view data);
  Bundle() = default;

  template <class Source, class Tables>
  errors::Result<std::string> localPathForRegistryLike(const Source& src, const sourceaddrs::Version& version,
                                                       const Tables& tables) const;

  using VersionSources = std::map<sourceaddrs::Version, sourceaddrs::RemoteSource>;

  std::string rootDir_;
  std::string manifestChecksum_;
  std::map<sourceaddrs::RemotePackage, std::string> remotePackageDirs_;
  std::map<sourceaddrs::RemotePackage, std::shared_ptr<const PackageMeta>> remotePackageMeta_;
  std::map<zvaddr::ModulePackage, VersionSources> registryPackageSources_;
  std::map<zvaddr::ModulePackage, std::map<sourceaddrs::Version, std::shared_ptr<const RegistryVersionDeprecation>>>
      registryPackageVersionDeprecations_;
  std::map<zvaddr::ComponentPackage, VersionSources> componentPackageSources_;
};

// Opens the bundle directory at path (relative to the working directory)
// and reads its manifest. Failures: "cannot resolve base directory: %w",
// "cannot open bundle root directory %q: %w", "cannot read manifest: %w",
// "invalid manifest: %w", and those of the manifest's entries.
errors::Result<std::shared_ptr<const Bundle>> OpenDir(const std::string& path);

// Builds a bundle at rootDir from manifest bytes.
errors::Result<std::shared_ptr<const Bundle>> bundleFromManifest(std::string rootDir, std::string_view data);

}  // namespace sourcebundle
