// A policy check of a run, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "policy-checks"; for now only what the records that point to it read.
struct PolicyCheck {
  std::string ID = {};
};
JSONAPI_DECLARE(PolicyCheck);

}  // namespace zve
