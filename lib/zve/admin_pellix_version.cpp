/*
 * Gives the Pellix release kind its two error values and expands the shared macro with its path,
 * pellix-versions.
 */
#include "lib/zve/admin_pellix_version.h"

namespace zve {

const errors::Error AdminPellixVersionKind::badID = errors::New("invalid value for Pellix version ID");
const errors::Error AdminPellixVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminPellixVersionCreateOptions");

ZVE_ADMIN_TOOL_VERSION_DEFINITIONS(AdminPellixVersion, "pellix-versions", SHA);

}  // namespace zve
