#include "lib/zve/task_stage.h"

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(TaskStage, "zve.TaskStage", JSONAPI_FIELD(ID, .jsonapi = "primary,task-stages"));

}  // namespace zve
