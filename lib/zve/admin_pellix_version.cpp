#include "lib/zve/admin_pellix_version.h"

namespace zve {

const errors::Error AdminPellixVersionKind::badID = errors::New("invalid value for Pellix version ID");
const errors::Error AdminPellixVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminPellixVersionCreateOptions");

std::unique_ptr<zve::AdminPellixVersions> newAdminPellixVersions(const Client& c) {
  return newAdminToolVersions<AdminPellixVersionKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

ZVE_ADMIN_TOOL_VERSION_RECORDS(AdminPellixVersion, "pellix-versions", SHA);

}  // namespace zve
