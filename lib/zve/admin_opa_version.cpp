/*
 * Gives the OPA release kind its two error values and expands the shared macro with its path,
 * opa-versions.
 */
#include "lib/zve/admin_opa_version.h"

namespace zve {

const errors::Error AdminOPAVersionKind::badID = errors::New("invalid value for OPA version ID");
const errors::Error AdminOPAVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminOPAVersionCreateOptions");

ZVE_ADMIN_TOOL_VERSION_DEFINITIONS(AdminOPAVersion, "opa-versions", SHA);

}  // namespace zve
