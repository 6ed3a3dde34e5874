// The releases of the Pellix policy engine that the service offers its runs, kept by
// a site administrator: the Pellix member of the tool release services
// (admin_tool_version.h).
#pragma once

#include <optional>
#include <string>

#include "lib/zve/admin_tool_version.h"

namespace zve {

ZVE_ADMIN_TOOL_VERSION_MEMBER(AdminPellixVersion, "pellix-versions", SHA, std::string);

}  // namespace zve
