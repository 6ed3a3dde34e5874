#include "lib/zve/admin_opa_version.h"

namespace zve {

const errors::Error AdminOPAVersionKind::badID = errors::New("invalid value for OPA version ID");
const errors::Error AdminOPAVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminOPAVersionCreateOptions");

std::unique_ptr<zve::AdminOPAVersions> newAdminOPAVersions(const Client& c) {
  return newAdminToolVersions<AdminOPAVersionKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

ZVE_ADMIN_TOOL_VERSION_RECORDS(AdminOPAVersion, "opa-versions", SHA);

}  // namespace zve
