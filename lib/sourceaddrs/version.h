// The version that a final registry address selects. Kept behind this one
// header so the version facility can change without touching the
// addresses.
#pragma once

#include <string_view>

#include "platform/errors/errors.h"
#include "platform/semver/semver.h"

namespace sourceaddrs {

// A semantic version: major, minor and patch numbers, pre-release and
// build metadata; its String() is the text form of final addresses.
using Version = semver::Version;

// Parses exactly one version: no "v" prefix, no constraint operator, range
// or list.
inline errors::Result<Version> ParseVersion(std::string_view text) { return semver::Parse(text); }

}  // namespace sourceaddrs
