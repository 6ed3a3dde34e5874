// An encrypted data key of a hold-your-own-key configuration, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "hyok-encrypted-data-keys"; for now only what the records that point to it read.
struct HYOKEncryptedDataKey {
  std::string ID = {};
};
JSONAPI_RECORD(HYOKEncryptedDataKey, "zve.HYOKEncryptedDataKey", JSONAPI_FIELD(ID, .jsonapi = "primary,hyok-encrypted-data-keys"));

}  // namespace zve
