// Whether a path stays inside a directory, decided from the texts alone.
#pragma once

#include <string_view>

#include "platform/errors/errors.h"

namespace escapingfs {

// Whether target lies inside root (a target equal to root does). Both are
// cleaned first; an empty root or target is never inside. Fails when no
// relative path leads from root to target (one absolute, the other not).
errors::Result<bool> TargetWithinRoot(std::string_view root, std::string_view target);

}  // namespace escapingfs
