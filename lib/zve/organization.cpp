#include "lib/zve/organization.h"

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(Organization, "zve.Organization", JSONAPI_FIELD(Name, .jsonapi = "primary,organizations"));

}  // namespace zve
