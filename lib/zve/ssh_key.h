// An organization's SSH key, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "ssh-keys"; for now only what the records that point to it read.
struct SSHKey {
  std::string ID = {};
};
JSONAPI_RECORD(SSHKey, "zve.SSHKey", JSONAPI_FIELD(ID, .jsonapi = "primary,ssh-keys"));

}  // namespace zve
