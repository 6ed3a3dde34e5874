// A task stage of a run, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "task-stages"; for now only what the records that point to it read.
struct TaskStage {
  std::string ID = {};
};
JSONAPI_DECLARE(TaskStage);

}  // namespace zve
