/*
 * Creates, lists, reads and deletes the tokens of agent pools, one request per call through op.
 * Create and List go by the pool's ID, Read and Delete by the token's own, so the two pairs refuse
 * a bad identifier with different errors. The record descriptions at the end give the keys of the
 * answers and of the create document.
 */
#include "lib/zve/agent_token.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadAgentTokenID = errors::New("invalid value for agent token ID");
const errors::Error kDescriptionBlank = errors::New("agent token description can't be blank");

class agentTokens : public zve::AgentTokens {
 public:
  explicit agentTokens(const Client& c) : client(c) {}

  errors::Result<AgentToken> Create(const context::Context& ctx, const std::string& agentPoolID,
                                    const AgentTokenCreateOptions& options) override {
    // The pool ID is checked before the description, so a call with both at fault reports
    // kBadAgentPoolID.
    return op(client, ctx, "POST", "agent-pools/%s/authentication-tokens")
        .id(agentPoolID, kBadAgentPoolID)
        .required(options.Description, kDescriptionBlank)
        .options(&options)
        .send<AgentToken>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& agentTokenID) override {
    return op(client, ctx, "DELETE", "authentication-tokens/%s").id(agentTokenID, kBadAgentTokenID).send();
  }
  errors::Result<AgentTokenList> List(const context::Context& ctx, const std::string& agentPoolID) override {
    return op(client, ctx, "GET", "agent-pools/%s/authentication-tokens")
        .id(agentPoolID, kBadAgentPoolID)
        .send<AgentTokenList>();
  }
  errors::Result<AgentToken> Read(const context::Context& ctx, const std::string& agentTokenID) override {
    return op(client, ctx, "GET", "authentication-tokens/%s").id(agentTokenID, kBadAgentTokenID).send<AgentToken>();
  }

  // Held by reference, so the Client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AgentTokens> newAgentTokens(const Client& c) { return std::make_unique<agentTokens>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Both times are read as ISO 8601, unlike an agent's last ping, which is kept as text.
JSONAPI_RECORD_OUT_OF_LINE(AgentToken, "zve.AgentToken", JSONAPI_FIELD(ID, .jsonapi = "primary,authentication-tokens"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(LastUsedAt, .jsonapi = "attr,last-used-at,iso8601"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token"),
    JSONAPI_FIELD(CreatedBy, .jsonapi = "relation,created-by"));

JSONAPI_RECORD_OUT_OF_LINE(AgentTokenList, "zve.AgentTokenList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The type sent is agent-tokens, while the records of an answer are authentication-tokens; the two
// tags are separate, so changing one leaves the other as it was.
JSONAPI_RECORD_OUT_OF_LINE(AgentTokenCreateOptions, "zve.AgentTokenCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,agent-tokens"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"));

}  // namespace zve
