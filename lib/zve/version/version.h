// Version texts such as 1.2.3, v1.2, 1.2.3-beta.1+build.5 or 1.2.3beta:
// parsing, ordering and the normal printed form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace version {

// Parse settings; filled by option functions handed to NewVersion.
struct options {
  std::string prefix;  // required prefix; empty for none
};
using Option = std::function<void(options&)>;

// A parsed version. Immutable once made; copy freely.
class Version {
 public:
  // The numeric segments, padded with zeros to at least three.
  const std::vector<int64_t>& Segments() const { return segments_; }
  // The prerelease after "-" (or right after the numbers); empty when none.
  const std::string& Prerelease() const { return pre_; }
  // The build metadata after "+"; empty when none.
  const std::string& Metadata() const { return metadata_; }
  // The whole text as given, prefix included.
  const std::string& Original() const { return original_; }
  // The required prefix the text was parsed with; empty when none.
  const std::string& Prefix() const { return prefix_; }
  // How many numbers the text itself gave.
  int SegmentCount() const { return si_; }

  // -1, 0 or 1 as this version is lower than, equal to or higher than other.
  int Compare(const Version& other) const;
  // The normal form: every segment, then "-" prerelease, then "+" metadata.
  std::string String() const;

 private:
  friend errors::Result<Version> NewVersion(std::string_view, std::vector<Option>);

  std::string metadata_;
  std::string pre_;
  std::vector<int64_t> segments_;
  int si_ = 0;
  std::string original_;
  std::string prefix_;
};

// Parses a version text. Errors: "version %q does not have prefix %q",
// "malformed version: %s", "error parsing version: %s".
errors::Result<Version> NewVersion(std::string_view text, std::vector<Option> opts = {});

// An option that requires (and strips) a prefix.
Option WithPrefix(std::string prefix);

}  // namespace version
