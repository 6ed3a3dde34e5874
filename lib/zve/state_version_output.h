// The outputs of a workspace's stored states: the output record, its list
// and the state version output service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace zve {

// Resource type "state-version-outputs".
struct StateVersionOutput {
  std::string ID = {};
  std::string Name = {};
  bool Sensitive = false;
  std::string Type = {};
  json::Value Value = {};         // any JSON value, as the service sends it
  json::Value DetailedType = {};  // any JSON value, as the service sends it
};
JSONAPI_DECLARE(StateVersionOutput);

struct StateVersionOutputsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<StateVersionOutput>> Items = {};
};
JSONAPI_DECLARE(StateVersionOutputsList);

struct StateVersionOutputsListOptions : zve::ListOptions {};
JSONAPI_DECLARE(StateVersionOutputsListOptions);

class Client;

class StateVersionOutputs {
 public:
  virtual ~StateVersionOutputs() = default;
  // Failure before sending: "invalid value for state version output ID".
  virtual errors::Result<StateVersionOutput> Read(const context::Context& ctx, const std::string& outputID) = 0;
  // The outputs of the workspace's current state. Failure before sending:
  // "invalid value for workspace ID".
  virtual errors::Result<StateVersionOutputsList> ReadCurrent(const context::Context& ctx,
                                                              const std::string& workspaceID) = 0;
};

std::unique_ptr<zve::StateVersionOutputs> newStateVersionOutputs(const Client& c);

}  // namespace zve
