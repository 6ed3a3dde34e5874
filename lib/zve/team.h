// A team, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "teams"; for now only what the records that point to it read.
struct Team {
  std::string ID = {};
};
JSONAPI_RECORD(Team, "zve.Team", JSONAPI_FIELD(ID, .jsonapi = "primary,teams"));

}  // namespace zve
