/*
 * Supplies the two error values of the Zorvath kind and expands the shared tool-version
 * definitions for "zorvath-versions", with Sha as the kind's own member.
 */
#include "lib/zve/admin_zorvath_version.h"

namespace zve {

const errors::Error AdminZorvathVersionKind::badID = errors::New("invalid value for zorvath version ID");
const errors::Error AdminZorvathVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminZorvathVersionCreateOptions");

ZVE_ADMIN_TOOL_VERSION_DEFINITIONS(AdminZorvathVersion, "zorvath-versions", Sha);

}  // namespace zve
