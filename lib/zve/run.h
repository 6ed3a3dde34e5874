// A run, as the records that point to it hold it: its identifier and status.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// The run's status as the service sends it; unknown values are kept.
struct RunStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(RunStatus);

// Resource type "runs".
struct Run {
  std::string ID = {};
  zve::RunStatus Status = {};
};
JSONAPI_RECORD(Run, "zve.Run", JSONAPI_FIELD(ID, .jsonapi = "primary,runs"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"));

}  // namespace zve
