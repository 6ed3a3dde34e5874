/*
 * Passes a finder's reports on to the callbacks held by the sink, after checking that the sink is
 * still enabled. Remote, registry and component sources go through unchanged; a local source is
 * first resolved against the base address and then leaves through either the remote callback or
 * the resolve-error callback. After disable(), each report is logged and dropped.
 */
#include "lib/sourcebundle/dependencies.h"

#include <variant>

#include "lib/sourceaddrs/sourceaddrs.h"
#include "platform/stdlog/stdlog.h"

namespace sourcebundle {

// remoteCb_ answers for all four callbacks, because disable() clears them together.
bool Dependencies::live(const char* op) const {
  if (remoteCb_) return true;
  // A finder that keeps the sink past its call is at fault; its report must
  // not reach the builder.
  stdlog::Default().Printf("[ERROR] sourcebundle: %s called after FindDependencies returned; ignored", op);
  return false;
}

void Dependencies::AddRemoteSource(const sourceaddrs::RemoteSource& src, const DependencyFinderPtr& finder) {
  if (live("AddRemoteSource")) remoteCb_(src, finder);
}

void Dependencies::AddRegistrySource(const sourceaddrs::RegistrySource& src, const VersionSet& versions,
                                     const DependencyFinderPtr& finder) {
  if (live("AddRegistrySource")) registryCb_(src, versions, finder);
}

void Dependencies::AddComponentSource(const sourceaddrs::ComponentSource& src, const VersionSet& versions,
                                      const DependencyFinderPtr& finder) {
  if (live("AddComponentSource")) componentCb_(src, versions, finder);
}

void Dependencies::AddLocalSource(const sourceaddrs::LocalSource& src, const DependencyFinderPtr& finder) {
  if (!live("AddLocalSource")) return;
  // With a base sub-path of stack, ../shared leads to //shared in the same package, while
  // ../../above climbs out of it and fails.
  auto resolved = sourceaddrs::ResolveRelativeSource(sourceaddrs::Source(baseAddr_), sourceaddrs::Source(src));
  if (!resolved.ok()) {
    localResolveErrCb_(resolved.error());
    return;
  }
  const auto* remote = std::get_if<sourceaddrs::RemoteSource>(&*resolved);
  if (remote == nullptr) {
    // A local path relative to a remote base always gives a remote source.
    localResolveErrCb_(errors::New("local source did not resolve to a remote source"));
    return;
  }
  remoteCb_(*remote, finder);
}

void Dependencies::disable() {
  remoteCb_ = nullptr;
  registryCb_ = nullptr;
  componentCb_ = nullptr;
  localResolveErrCb_ = nullptr;
}

}  // namespace sourcebundle
