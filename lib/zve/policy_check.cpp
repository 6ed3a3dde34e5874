#include "lib/zve/policy_check.h"

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(PolicyCheck, "zve.PolicyCheck", JSONAPI_FIELD(ID, .jsonapi = "primary,policy-checks"));

}  // namespace zve
