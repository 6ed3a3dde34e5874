// The cost estimate of a run, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "cost-estimates"; for now only what the records that point to it read.
struct CostEstimate {
  std::string ID = {};
};
JSONAPI_DECLARE(CostEstimate);

}  // namespace zve
