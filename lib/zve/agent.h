// The agents of an agent pool, as the service sees them, and the Agents
// service that lists and reads them.
//
// Example (the agents heard from since a moment, latest first):
//   zve::AgentListOptions o;
//   o.LastPingSince = moment::Time::FromSystem(clock.Now() - std::chrono::hours(1));
//   o.Sort = "-last-ping-at";
//   auto list = client->Agents->List(ctx, "apool-1", &o);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "agents". LastPingAt is kept as the text the service sent.
struct Agent {
  std::string ID = {};
  std::string Name = {};
  std::string IP = {};
  std::string Status = {};
  std::string LastPingAt = {};
};
JSONAPI_DECLARE(Agent);

struct AgentList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Agent>> Items = {};
};
JSONAPI_DECLARE(AgentList);

// A zero LastPingSince and an empty Sort are left out.
struct AgentListOptions : zve::ListOptions {
  moment::Time LastPingSince = {};
  std::string Sort = {};
};
JSONAPI_DECLARE(AgentListOptions);

// Every identifier is checked first: "invalid value for agent pool ID" or
// "invalid value for Agent ID".
class Agents {
 public:
  virtual ~Agents() = default;
  // options may be null.
  virtual errors::Result<AgentList> List(const context::Context& ctx, const std::string& agentPoolID,
                                         const AgentListOptions* options) = 0;
  virtual errors::Result<Agent> Read(const context::Context& ctx, const std::string& agentID) = 0;
};

std::unique_ptr<zve::Agents> newAgents(const Client& c);

}  // namespace zve
