// Strict semantic versions (Semantic Versioning 2.0.0): exactly
// MAJOR.MINOR.PATCH with optional "-" pre-release and "+" build metadata,
// no prefix, no leading zeros.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace semver {

struct Version {
  uint64_t Major = 0;
  uint64_t Minor = 0;
  uint64_t Patch = 0;
  std::string Prerelease;  // without the "-"; empty when none
  std::string Metadata;    // without the "+"; empty when none

  // "%d.%d.%d", then "-" and the pre-release, then "+" and the metadata.
  std::string String() const;

  // Precedence: -1, 0 or 1. Build metadata never decides.
  int Compare(const Version& other) const;

  // Equality includes the metadata.
  friend bool operator==(const Version&, const Version&) = default;
  // A total order for sorted containers: precedence first, then the
  // metadata text byte by byte.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
};

// Parses exactly one version; anything else (a "v" prefix, missing or
// extra numbers, a constraint, a range, surrounding space) is an error.
errors::Result<Version> Parse(std::string_view text);

}  // namespace semver
