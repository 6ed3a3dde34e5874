#include "lib/zvconfig/load.h"

namespace zvconfig {

// The version-1 syntax is not read yet: no directory is rescued by it, so
// the current syntax's reading always stands.
std::optional<std::pair<Module, Diagnostics>> loadModuleVersion1(const FS&, const std::string&) { return std::nullopt; }

}  // namespace zvconfig
