// The apply stage of a run, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "applies"; for now only what the records that point to it read.
struct Apply {
  std::string ID = {};
};
JSONAPI_DECLARE(Apply);

}  // namespace zve
