// An agent pool, as the records that point to it hold it.
#pragma once

#include <string>

#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "agent-pools".
struct AgentPool {
  std::string ID = {};
  std::string Name = {};
};
JSONAPI_RECORD(AgentPool, "zve.AgentPool", JSONAPI_FIELD(ID, .jsonapi = "primary,agent-pools"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

}  // namespace zve
