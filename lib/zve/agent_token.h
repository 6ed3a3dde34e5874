// The authentication tokens of an agent pool, with which its agents sign
// in, and the AgentTokens service. Token is the secret itself: the client
// hands it to the caller as the service sent it and never logs or prints
// it.
//
// Example:
//   auto t = client->AgentTokens->Create(ctx, "apool-1", {.Description = "rack 4"});
//   if (!t.ok()) return t.error();
//   install(t->Token);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/user.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "authentication-tokens".
struct AgentToken {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::string Description = {};
  moment::Time LastUsedAt = {};
  std::string Token = {};
  std::shared_ptr<User> CreatedBy = {};
};
JSONAPI_DECLARE(AgentToken);

struct AgentTokenList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AgentToken>> Items = {};
};
JSONAPI_DECLARE(AgentTokenList);

// Of type "agent-tokens", though the answer holds an
// "authentication-tokens" resource. Description is always written.
struct AgentTokenCreateOptions {
  std::string Type = {};
  std::optional<std::string> Description = {};
};
JSONAPI_DECLARE(AgentTokenCreateOptions);

// Every identifier is checked first: "invalid value for agent pool ID" or
// "invalid value for agent token ID".
class AgentTokens {
 public:
  virtual ~AgentTokens() = default;
  // Then "agent token description can't be blank" (Description absent or
  // empty).
  virtual errors::Result<AgentToken> Create(const context::Context& ctx, const std::string& agentPoolID,
                                            const AgentTokenCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& agentTokenID) = 0;
  // Sends no paging keys.
  virtual errors::Result<AgentTokenList> List(const context::Context& ctx, const std::string& agentPoolID) = 0;
  virtual errors::Result<AgentToken> Read(const context::Context& ctx, const std::string& agentTokenID) = 0;
};

std::unique_ptr<zve::AgentTokens> newAgentTokens(const Client& c);

}  // namespace zve
