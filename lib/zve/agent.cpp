/*
 * Lists the agents of a pool and reads single ones, each as one GET built with op: the identifier
 * is checked, the options become the query, and send decodes the answer by the record descriptions
 * at the end. A refused identifier comes back as the error and no request goes out.
 */
#include "lib/zve/agent.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadAgentID = errors::New("invalid value for Agent ID");

class agents : public zve::Agents {
 public:
  explicit agents(const Client& c) : client(c) {}

  errors::Result<AgentList> List(const context::Context& ctx, const std::string& agentPoolID,
                                 const AgentListOptions* options) override {
    return op(client, ctx, "GET", "agent-pools/%s/agents")
        .id(agentPoolID, kBadAgentPoolID)
        .options(options)
        .send<AgentList>();
  }
  errors::Result<Agent> Read(const context::Context& ctx, const std::string& agentID) override {
    return op(client, ctx, "GET", "agents/%s").id(agentID, kBadAgentID).send<Agent>();
  }

  // Held by reference, so the Client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Agents> newAgents(const Client& c) { return std::make_unique<agents>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(Agent, "zve.Agent", JSONAPI_FIELD(ID, .jsonapi = "primary,agents"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(IP, .jsonapi = "attr,ip-address"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(LastPingAt, .jsonapi = "attr,last-ping-at"));

JSONAPI_RECORD_OUT_OF_LINE(AgentList, "zve.AgentList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// JSONAPI_BASE adds the paging keys, so a PageSize of 5 goes out as page[size]=5; omitempty drops
// an unset time instead of sending a zero one.
JSONAPI_RECORD_OUT_OF_LINE(AgentListOptions, "zve.AgentListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(LastPingSince, .url = "filter[last-ping-since],omitempty"),
    JSONAPI_FIELD(Sort, .url = "sort,omitempty"));

}  // namespace zve
