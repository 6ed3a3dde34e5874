// Local sources: relative paths inside the package that refers to them.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace sourceaddrs {

struct access;

// A relative path in canonical form: "./" or a run of "../" first, forward
// slashes, and no ".", ".." or empty elements after that.
class LocalSource {
 public:
  LocalSource() = default;

  const std::string& String() const { return relPath_; }
  const std::string& RelativePath() const { return relPath_; }
  bool SupportsVersionConstraints() const { return false; }

  friend bool operator==(const LocalSource&, const LocalSource&) = default;
  friend std::strong_ordering operator<=>(const LocalSource&, const LocalSource&) = default;

 private:
  friend struct access;
  explicit LocalSource(std::string rel) : relPath_(std::move(rel)) {}
  std::string relPath_;
};

errors::Result<LocalSource> ParseLocalSource(std::string_view text);

}  // namespace sourceaddrs
