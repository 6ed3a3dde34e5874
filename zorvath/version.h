// The version of the installed host tool, asked of the host executable
// itself: "version" "-json" prints an object whose key "zorvath_version"
// holds the version.
#pragma once

#include <string>
#include <string_view>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/semver/semver.h"

namespace zorvath {

// The probe's output record; every other key is ignored.
struct VersionResponse {
  std::string Version;  // "zorvath_version"
};

// Runs the host executable at path (a bare name is looked up in the
// absolute entries of PATH) with the arguments "version" and "-json", in
// the working directory, and reads its output. Failures: "failed to get
// zorvath version: %w" when it cannot start, exits with a status other than
// 0 or is still running when ctx ends (it is killed then), and those of
// versionFromOutput. Its standard error is dropped.
errors::Result<semver::Version> Version(const context::Context& ctx, const std::string& path);

// The version in the probe's output: "failed to extract zorvath version: %w"
// when the output is not a JSON object with a string (or null) under
// "zorvath_version"; the version parser's error unchanged when the text is
// not one exact version (an absent key gives "empty version string").
errors::Result<semver::Version> versionFromOutput(std::string_view output);

}  // namespace zorvath
