// The releases of the OPA policy engine that the service offers its runs, kept by
// a site administrator: the OPA member of the tool release services
// (admin_tool_version.h).
#pragma once

#include <optional>
#include <string>

#include "lib/zve/admin_tool_version.h"

namespace zve {

ZVE_ADMIN_TOOL_VERSION_MEMBER(AdminOPAVersion, "opa-versions", SHA, std::string);

}  // namespace zve
