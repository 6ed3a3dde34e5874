// The sink through which a dependency finder reports the sources a fetched
// package needs, and the finder interface itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/sourceaddrs/local.h"
#include "lib/sourceaddrs/registry.h"
#include "lib/sourceaddrs/remote.h"
#include "lib/sourcebundle/diagnostics.h"
#include "platform/errors/errors.h"
#include "platform/osfs/osfs.h"

namespace sourcebundle {

// A set of semantic versions, built by the caller from the version
// constraints given with a source; only membership is asked of it.
using VersionSet = std::function<bool(const sourceaddrs::Version&)>;

class Dependencies;

// Reads a fetched package and reports the sources its configuration needs.
// Finders are told apart by identity.
class DependencyFinder {
 public:
  virtual ~DependencyFinder() = default;
  // fsys is a read-only view rooted at the package's directory; subPath is
  // the analysed source's sub-path ("" for the package root). Every report
  // goes through deps during the call.
  virtual Diagnostics FindDependencies(const osfs::Root& fsys, const std::string& subPath, Dependencies& deps) = 0;
};

using DependencyFinderPtr = std::shared_ptr<DependencyFinder>;

// Lent to a finder for one call; the owner disables it when the call
// returns, after which reports are refused.
class Dependencies {
 public:
  using RemoteCallback = std::function<void(const sourceaddrs::RemoteSource&, const DependencyFinderPtr&)>;
  using RegistryCallback =
      std::function<void(const sourceaddrs::RegistrySource&, const VersionSet&, const DependencyFinderPtr&)>;
  using ComponentCallback =
      std::function<void(const sourceaddrs::ComponentSource&, const VersionSet&, const DependencyFinderPtr&)>;
  using LocalResolveErrorCallback = std::function<void(const errors::Error&)>;

  Dependencies(sourceaddrs::RemoteSource baseAddr, RemoteCallback remoteCb, RegistryCallback registryCb,
               ComponentCallback componentCb, LocalResolveErrorCallback localResolveErrCb)
      : baseAddr_(std::move(baseAddr)),
        remoteCb_(std::move(remoteCb)),
        registryCb_(std::move(registryCb)),
        componentCb_(std::move(componentCb)),
        localResolveErrCb_(std::move(localResolveErrCb)) {}
  Dependencies(const Dependencies&) = delete;
  Dependencies& operator=(const Dependencies&) = delete;

  void AddRemoteSource(const sourceaddrs::RemoteSource& src, const DependencyFinderPtr& finder);
  void AddRegistrySource(const sourceaddrs::RegistrySource& src, const VersionSet& versions,
                         const DependencyFinderPtr& finder);
  void AddComponentSource(const sourceaddrs::ComponentSource& src, const VersionSet& versions,
                          const DependencyFinderPtr& finder);
  // Resolves the local path against the package being analysed; reports
  // the remote source it leads to, or the failure to resolve it.
  void AddLocalSource(const sourceaddrs::LocalSource& src, const DependencyFinderPtr& finder);

  // Clears the callbacks; the owner calls it as soon as the finder returns.
  void disable();

 private:
  bool live(const char* op) const;

  sourceaddrs::RemoteSource baseAddr_;
  RemoteCallback remoteCb_;
  RegistryCallback registryCb_;
  ComponentCallback componentCb_;
  LocalResolveErrorCallback localResolveErrCb_;
};

}  // namespace sourcebundle
