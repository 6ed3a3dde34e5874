// A workspace's state version, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "state-versions"; for now only what the records that point to it read.
struct StateVersion {
  std::string ID = {};
};
JSONAPI_RECORD(StateVersion, "zve.StateVersion", JSONAPI_FIELD(ID, .jsonapi = "primary,state-versions"));

}  // namespace zve
