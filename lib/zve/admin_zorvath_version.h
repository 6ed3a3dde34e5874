// The releases of the engine that the service offers its runs, kept by
// a site administrator: the Zorvath member of the tool release services
// (admin_tool_version.h). Its create options take Version, URL and Sha as
// optional texts: Version is sent as null when absent, URL and Sha are left
// out then.
#pragma once

#include <optional>
#include <string>

#include "lib/zve/admin_tool_version.h"

namespace zve {

ZVE_ADMIN_TOOL_VERSION_MEMBER(AdminZorvathVersion, "zorvath-versions", Sha, std::optional<std::string>);

}  // namespace zve
