#include "lib/zve/cost_estimate.h"

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(CostEstimate, "zve.CostEstimate", JSONAPI_FIELD(ID, .jsonapi = "primary,cost-estimates"));

}  // namespace zve
