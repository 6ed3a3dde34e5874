// Helpers shared by the address kinds of this package; not for use outside
// it.
#pragma once

#include <string>
#include <string_view>

#include "lib/sourceaddrs/local.h"
#include "lib/sourceaddrs/registry.h"
#include "lib/sourceaddrs/remote.h"
#include "platform/errors/errors.h"

namespace sourceaddrs {

// Makes the address values; only the checked parsers and combinators of
// this package use it.
struct access {
  static LocalSource local(std::string rel) { return LocalSource(std::move(rel)); }
  static RemotePackage remotePackage(std::string type, url::URL u) { return RemotePackage(std::move(type), std::move(u)); }
  static RemoteSource remote(RemotePackage pkg, std::string sub) { return RemoteSource(std::move(pkg), std::move(sub)); }
  static RegistrySource registry(zvaddr::ModulePackage pkg, std::string sub) {
    return RegistrySource(std::move(pkg), std::move(sub));
  }
  static ComponentSource component(zvaddr::ComponentPackage pkg, std::string sub) {
    return ComponentSource(std::move(pkg), std::move(sub));
  }
};

// Empty, or a slash-separated relative path of valid UTF-8 with no empty,
// "." or ".." element; anything else is refused.
errors::Result<std::string> normalizeSubpath(std::string_view sub);

// The sub-path reached by the relative path rel from the sub-path base;
// fails when it would climb above the package root.
errors::Result<std::string> joinSubPath(std::string_view base, std::string_view rel);

// Whether the text begins like a local path: "./", "../", or exactly "."
// or "..".
bool looksLikeLocal(std::string_view text);

// Whether the text matches the final registry (or component) pattern with
// a package part that parses as a module (or component) registry address.
bool looksLikeFinalRegistrySource(std::string_view text);
bool looksLikeFinalComponentSource(std::string_view text);

}  // namespace sourceaddrs
