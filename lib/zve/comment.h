// A comment on a run, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "comments"; for now only what the records that point to it read.
struct Comment {
  std::string ID = {};
};
JSONAPI_DECLARE(Comment);

}  // namespace zve
