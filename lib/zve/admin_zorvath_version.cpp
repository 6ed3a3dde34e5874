#include "lib/zve/admin_zorvath_version.h"

namespace zve {

const errors::Error AdminZorvathVersionKind::badID = errors::New("invalid value for zorvath version ID");
const errors::Error AdminZorvathVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminZorvathVersionCreateOptions");

std::unique_ptr<zve::AdminZorvathVersions> newAdminZorvathVersions(const Client& c) {
  return newAdminToolVersions<AdminZorvathVersionKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

ZVE_ADMIN_TOOL_VERSION_RECORDS(AdminZorvathVersion, "zorvath-versions", Sha);

}  // namespace zve
