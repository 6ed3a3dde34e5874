#include "lib/zve/apply.h"

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(Apply, "zve.Apply", JSONAPI_FIELD(ID, .jsonapi = "primary,applies"));

}  // namespace zve
