#include "lib/zve/plan.h"

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(Plan, "zve.Plan", JSONAPI_FIELD(ID, .jsonapi = "primary,plans"));

}  // namespace zve
