// Platform names in the engine's "os_arch" form ("linux_amd64"): the one
// mapping from the build's operating system and processor architecture to
// those names, and the default platforms of provider downloads.
#pragma once

#include <string>
#include <vector>

namespace platforms {

// The platform this program was built for, as "%s_%s" of the operating
// system and architecture names in the engine's lower-case naming:
// "linux_amd64", "linux_arm64", "linux_386", "linux_arm" (never uname
// names such as "x86_64"); "unknown" for a part without a name.
const std::string& CurrentPlatform();

// The platforms providers are fetched for by default: "linux_amd64" (where
// the hosted service runs), "linux_arm64" and CurrentPlatform(). Always
// three entries, also when the last repeats one of the first two.
std::vector<std::string> DefaultPlatforms();

}  // namespace platforms
