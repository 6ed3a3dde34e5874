// The source bundle builder: gathers every remote package that a set of
// starting sources needs into one directory, each package under the name
// of its content digest, and closes into a Bundle.
//
// Registry sources are resolved through a RegistryClient, packages are
// downloaded by a PackageFetcher, and a DependencyFinder reports what each
// fetched package needs in turn; the builder itself never reaches a
// network. Every failure of an item becomes a diagnostic and the rest of
// the work goes on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/sourceaddrs/registry.h"
#include "lib/sourceaddrs/remote.h"
#include "lib/sourcebundle/bundle.h"
#include "lib/sourcebundle/dependencies.h"
#include "lib/sourcebundle/diagnostics.h"
#include "lib/sourcebundle/manifest.h"
#include "lib/zvaddr/packages.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/url/url.h"

namespace sourcebundle {

struct FetchSourcePackageResponse {
  std::optional<::sourcebundle::PackageMeta> PackageMeta;
};

// Downloads remote packages.
class PackageFetcher {
 public:
  virtual ~PackageFetcher() = default;
  // sourceType is the package's "git", "http" or "https"; u is a copy of
  // its URL; targetDir exists and is empty. On success the package's files
  // are in targetDir.
  virtual errors::Result<FetchSourcePackageResponse> FetchSourcePackage(const context::Context& ctx,
                                                                        const std::string& sourceType, url::URL u,
                                                                        const std::string& targetDir) = 0;
};

struct ModulePackageVersionDeprecation {
  std::string Reason;
  std::string Link;
};

struct ModulePackageInfo {
  sourceaddrs::Version Version;
  std::optional<ModulePackageVersionDeprecation> Deprecation;
};

struct ModulePackageVersionsResponse {
  std::vector<ModulePackageInfo> Versions;
};

struct ModulePackageSourceAddrResponse {
  sourceaddrs::RemoteSource SourceAddr;
};

struct ComponentPackageInfo {
  sourceaddrs::Version Version;
};

struct ComponentPackageVersionsResponse {
  std::vector<ComponentPackageInfo> Versions;
};

struct ComponentPackageSourceAddrResponse {
  sourceaddrs::RemoteSource SourceAddr;
};

// Answers questions about registry packages. Version lists may come in any
// order and may hold duplicates.
class RegistryClient {
 public:
  virtual ~RegistryClient() = default;
  virtual errors::Result<ComponentPackageSourceAddrResponse> ComponentPackageSourceAddr(
      const context::Context& ctx, const zvaddr::ComponentPackage& pkg, const sourceaddrs::Version& version) = 0;
  virtual errors::Result<ComponentPackageVersionsResponse> ComponentPackageVersions(
      const context::Context& ctx, const zvaddr::ComponentPackage& pkg) = 0;
  virtual errors::Result<ModulePackageSourceAddrResponse> ModulePackageSourceAddr(
      const context::Context& ctx, const zvaddr::ModulePackage& pkg, const sourceaddrs::Version& version) = 0;
  virtual errors::Result<ModulePackageVersionsResponse> ModulePackageVersions(const context::Context& ctx,
                                                                              const zvaddr::ModulePackage& pkg) = 0;
};

// Optional callbacks that follow a resolution pass; each may be left
// empty. A Start callback may return a context that then replaces the
// caller's for the request and the two callbacks after it.
struct BuildTracer {
  using Versions = std::vector<sourceaddrs::Version>;

  std::function<std::optional<context::Context>(const context::Context&, const zvaddr::ModulePackage&)>
      RegistryPackageVersionsStart;
  std::function<void(const context::Context&, const zvaddr::ModulePackage&, const Versions&)>
      RegistryPackageVersionsSuccess;
  std::function<void(const context::Context&, const zvaddr::ModulePackage&, const errors::Error&)>
      RegistryPackageVersionsFailure;
  std::function<void(const context::Context&, const zvaddr::ModulePackage&, const Versions&)>
      RegistryPackageVersionsAlready;

  std::function<std::optional<context::Context>(const context::Context&, const zvaddr::ModulePackage&,
                                                 const sourceaddrs::Version&)>
      RegistryPackageSourceStart;
  std::function<void(const context::Context&, const zvaddr::ModulePackage&, const sourceaddrs::Version&,
                     const sourceaddrs::RemoteSource&)>
      RegistryPackageSourceSuccess;
  std::function<void(const context::Context&, const zvaddr::ModulePackage&, const sourceaddrs::Version&,
                     const errors::Error&)>
      RegistryPackageSourceFailure;
  std::function<void(const context::Context&, const zvaddr::ModulePackage&, const sourceaddrs::Version&,
                     const sourceaddrs::RemoteSource&)>
      RegistryPackageSourceAlready;

  std::function<std::optional<context::Context>(const context::Context&, const sourceaddrs::RemotePackage&)>
      RemotePackageDownloadStart;
  std::function<void(const context::Context&, const sourceaddrs::RemotePackage&)> RemotePackageDownloadSuccess;
  std::function<void(const context::Context&, const sourceaddrs::RemotePackage&, const errors::Error&)>
      RemotePackageDownloadFailure;
  std::function<void(const context::Context&, const sourceaddrs::RemotePackage&)> RemotePackageDownloadAlready;

  std::function<void(const context::Context&, const ::sourcebundle::Diagnostics&)> Diagnostics;
};

// A child of ctx that carries the tracer to the builder's Add operations.
context::Context WithBuildTracer(const context::Context& ctx, BuildTracer tracer);

struct remoteArtifact {
  sourceaddrs::RemoteSource sourceAddr;
  DependencyFinderPtr depFinder;  // compared by identity

  friend bool operator==(const remoteArtifact&, const remoteArtifact&) = default;
  friend auto operator<=>(const remoteArtifact&, const remoteArtifact&) = default;
};

struct registryArtifact {
  sourceaddrs::RegistrySource sourceAddr;
  VersionSet versions;
  DependencyFinderPtr depFinder;
};

struct componentArtifact {
  sourceaddrs::ComponentSource sourceAddr;
  VersionSet versions;
  DependencyFinderPtr depFinder;
};

class Builder;

// A builder for the bundle directory targetDir (made absolute; it should
// exist and be empty). Failure: "invalid target directory: %w".
errors::Result<std::unique_ptr<Builder>> NewBuilder(const std::string& targetDir,
                                                    std::shared_ptr<PackageFetcher> fetcher,
                                                    std::shared_ptr<RegistryClient> registryClient);

// Each Add operation queues its source and runs one resolution pass, which
// also takes in everything the source leads to; the result is that pass's
// diagnostics. A pass with an error closes the builder. Calls from several
// threads are serialised.
class Builder {
 public:
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Does nothing when this source was analysed with this finder already.
  Diagnostics AddRemoteSource(const context::Context& ctx, const sourceaddrs::RemoteSource& src,
                              const DependencyFinderPtr& finder);
  Diagnostics AddRegistrySource(const context::Context& ctx, const sourceaddrs::RegistrySource& src,
                                const VersionSet& versions, const DependencyFinderPtr& finder);
  Diagnostics AddComponentSource(const context::Context& ctx, const sourceaddrs::ComponentSource& src,
                                 const VersionSet& versions, const DependencyFinderPtr& finder);

  // Closes the builder, writes the manifest and opens the directory as a
  // bundle. Failures: "Close on already-closed sourcebundle.Builder",
  // "failed to generate source bundle manifest: %w", "failed to open
  // bundle after Close: %w".
  errors::Result<std::shared_ptr<const Bundle>> Close();

 private:
  friend errors::Result<std::unique_ptr<Builder>> NewBuilder(const std::string&, std::shared_ptr<PackageFetcher>,
                                                             std::shared_ptr<RegistryClient>);
  Builder(std::string targetDir, std::shared_ptr<PackageFetcher> fetcher,
          std::shared_ptr<RegistryClient> registryClient)
      : targetDir_(std::move(targetDir)), fetcher_(std::move(fetcher)), registryClient_(std::move(registryClient)) {}

  bool closedForAdd(const char* op) const;
  // Runs queue under the lock (it returns false when there is nothing to
  // do), then a resolution pass.
  template <class Queue>
  Diagnostics queueThenResolve(const context::Context& ctx, const char* op, const Queue& queue);
  Diagnostics resolvePending(const context::Context& ctx);
  void analyzeRemote(const context::Context& ctx, const BuildTracer* tracer, const remoteArtifact& item,
                     Diagnostics& diags);
  errors::Result<sourceaddrs::RemoteSource> findRegistryPackageSource(const context::Context& ctx,
                                                                      const BuildTracer* tracer,
                                                                      const sourceaddrs::RegistrySource& src,
                                                                      const VersionSet& allowed);
  errors::Result<sourceaddrs::RemoteSource> findComponentPackageSource(const context::Context& ctx,
                                                                       const sourceaddrs::ComponentSource& src,
                                                                       const VersionSet& allowed);
  errors::Result<std::string> ensureRemotePackage(const context::Context& ctx, const BuildTracer* tracer,
                                                  const sourceaddrs::RemotePackage& pkg);
  errors::Result<std::string> installRemotePackage(const context::Context& ctx, const sourceaddrs::RemotePackage& pkg);

  // Empty once the builder is closed.
  std::string targetDir_;
  std::shared_ptr<PackageFetcher> fetcher_;
  std::shared_ptr<RegistryClient> registryClient_;

  std::vector<remoteArtifact> pendingRemote_;
  std::set<remoteArtifact> analyzed_;
  std::vector<registryArtifact> pendingRegistry_;
  std::vector<componentArtifact> pendingComponent_;
  // The fetched packages' directories and metadata and the resolved
  // registry versions: what the manifest is written from.
  bundleContent content_;
  std::map<zvaddr::ModulePackage, std::vector<ModulePackageInfo>> registryPackageVersions_;
  std::map<zvaddr::ComponentPackage, std::vector<ComponentPackageInfo>> componentPackageVersions_;
  std::mutex mu_;
};

}  // namespace sourcebundle
