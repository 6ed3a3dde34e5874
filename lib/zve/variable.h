// A workspace variable, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "vars"; for now only what the records that point to it read.
struct Variable {
  std::string ID = {};
};
JSONAPI_RECORD(Variable, "zve.Variable", JSONAPI_FIELD(ID, .jsonapi = "primary,vars"));

}  // namespace zve
