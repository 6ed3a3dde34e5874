// An organization, as the records that point to it hold it: its name is its identifier.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "organizations"; for now only what the records that point to it read.
struct Organization {
  std::string Name = {};
};
JSONAPI_DECLARE(Organization);

}  // namespace zve
