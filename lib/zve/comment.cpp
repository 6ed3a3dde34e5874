#include "lib/zve/comment.h"

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(Comment, "zve.Comment", JSONAPI_FIELD(ID, .jsonapi = "primary,comments"));

}  // namespace zve
