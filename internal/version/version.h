// The version pin of a stack configuration: the file ".zorvath-version"
// beside the root stack files, whose whole content, with surrounding white
// space removed, is one exact version.
#pragma once

#include <string>
#include <utility>

#include "internal/diagnostics/diagnostics.h"
#include "platform/semver/semver.h"

namespace version {

// Reads the pin at dir and name joined and cleaned ("." and
// "/.zorvath-version" name the file in the working directory). A missing,
// unreadable or unparsable pin gives the zero version and one sourceless
// error: "Missing .zorvath-version file" or "Invalid .zorvath-version file".
// The zero version also stands for a pin of 0.0.0: no pin.
std::pair<semver::Version, diagnostics::Diagnostics> Ensure(const std::string& dir, const std::string& name);

}  // namespace version
