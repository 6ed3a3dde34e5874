// A team's API tokens: the one token reached through the team's ID and the
// tokens made with a description, reached by their own ID; the TeamTokens
// service. Token is the secret itself: the client hands it to the caller
// as the service sent it and never logs or prints it.
//
// Example (a second token of the team, beside the one of the team's path):
//   zve::TeamTokenCreateOptions o{.Description = "ci"};
//   auto t = client->TeamTokens->CreateWithOptions(ctx, "team-1", o);
//   if (!t.ok()) return t.error();
//   store(t->Token);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/team.h"
#include "lib/zve/user_token.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "authentication-tokens".
struct TeamToken {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::optional<std::string> Description = {};
  moment::Time LastUsedAt = {};
  std::string Token = {};
  moment::Time ExpiredAt = {};
  std::shared_ptr<CreatedByChoice> CreatedBy = {};
  std::shared_ptr<zve::Team> Team = {};
};
JSONAPI_DECLARE(TeamToken);

struct TeamTokenList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<TeamToken>> Items = {};
};
JSONAPI_DECLARE(TeamTokenList);

// Every key is left out when empty.
struct TeamTokenListOptions : zve::ListOptions {
  std::string Query = {};
  std::string Sort = {};
};
JSONAPI_DECLARE(TeamTokenListOptions);

// No primary field: the document names no resource type. Each attribute
// is left out when absent; a given Description, even an empty one, makes
// the token one of the team's described tokens.
struct TeamTokenCreateOptions {
  std::optional<moment::Time> ExpiredAt = {};
  std::optional<std::string> Description = {};
};
JSONAPI_DECLARE(TeamTokenCreateOptions);

// Every identifier is checked first: "invalid value for team ID", "invalid
// value for token ID" or "invalid value for organization".
class TeamTokens {
 public:
  virtual ~TeamTokens() = default;
  // The team's token: CreateWithOptions without options.
  virtual errors::Result<TeamToken> Create(const context::Context& ctx, const std::string& teamID) = 0;
  // To teams/ID/authentication-tokens with a Description, else to the
  // team's one token, teams/ID/authentication-token.
  virtual errors::Result<TeamToken> CreateWithOptions(const context::Context& ctx, const std::string& teamID,
                                                      const TeamTokenCreateOptions& options) = 0;
  // The team's token.
  virtual errors::Error Delete(const context::Context& ctx, const std::string& teamID) = 0;
  virtual errors::Error DeleteByID(const context::Context& ctx, const std::string& tokenID) = 0;
  // options may be null.
  virtual errors::Result<TeamTokenList> List(const context::Context& ctx, const std::string& organization,
                                             const TeamTokenListOptions* options) = 0;
  // The team's token.
  virtual errors::Result<TeamToken> Read(const context::Context& ctx, const std::string& teamID) = 0;
  virtual errors::Result<TeamToken> ReadByID(const context::Context& ctx, const std::string& tokenID) = 0;
};

std::unique_ptr<zve::TeamTokens> newTeamTokens(const Client& c);

}  // namespace zve
