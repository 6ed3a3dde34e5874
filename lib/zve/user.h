// A user, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "users".
struct User {
  std::string ID = {};
  std::string Username = {};
};
JSONAPI_RECORD(User, "zve.User", JSONAPI_FIELD(ID, .jsonapi = "primary,users"),
               JSONAPI_FIELD(Username, .jsonapi = "attr,username"));

}  // namespace zve
