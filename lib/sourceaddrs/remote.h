// Remote sources: a Git repository or an HTTPS archive, named by URL, with
// an optional sub-path inside it.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/url/url.h"

namespace sourceaddrs {

struct access;
class RemoteSource;

// A remote package: the installation method and the absolute URL (scheme
// in lower case, no user information, no sub-path).
class RemotePackage {
 public:
  RemotePackage() = default;

  // The URL's text form, preceded by the source type and "::" when the
  // type is not the URL's scheme.
  std::string String() const;
  // "git", "https" or "http".
  const std::string& SourceType() const { return sourceType_; }
  // A copy of the URL.
  url::URL URL() const { return url_; }
  // The remote source of this package and the sub-path. The sub-path must
  // be valid; anything else ends the program.
  RemoteSource SourceAddr(std::string_view sub_path) const;

  friend bool operator==(const RemotePackage&, const RemotePackage&) = default;
  friend std::strong_ordering operator<=>(const RemotePackage&, const RemotePackage&) = default;

 private:
  friend struct access;
  RemotePackage(std::string type, url::URL u) : sourceType_(std::move(type)), url_(std::move(u)) {}
  std::string sourceType_;
  url::URL url_;
};

class RemoteSource {
 public:
  RemoteSource() = default;

  const RemotePackage& Package() const { return pkg_; }
  const std::string& SubPath() const { return subPath_; }
  // The canonical text: the package's URL with "//" and the sub-path after
  // its path, before any query string.
  std::string String() const;
  bool SupportsVersionConstraints() const { return false; }

  friend bool operator==(const RemoteSource&, const RemoteSource&) = default;
  friend std::strong_ordering operator<=>(const RemoteSource&, const RemoteSource&) = default;

 private:
  friend struct access;
  RemoteSource(RemotePackage pkg, std::string sub) : pkg_(std::move(pkg)), subPath_(std::move(sub)) {}
  RemotePackage pkg_;
  std::string subPath_;
};

errors::Result<RemoteSource> ParseRemoteSource(std::string_view text);
// A remote source that must have no sub-path.
errors::Result<RemotePackage> ParseRemotePackage(std::string_view text);

}  // namespace sourceaddrs
