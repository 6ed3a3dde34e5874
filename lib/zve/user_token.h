// A user's API tokens: the token record with the polymorphic record of its
// creator (also the creator of team and organization tokens), the document
// that creates one and the UserTokens service. Token is the secret itself:
// the client hands it to the caller as the service sent it and never logs
// or prints it.
//
// Example:
//   zve::UserTokenCreateOptions o{.Description = "ci"};
//   auto t = client->UserTokens->Create(ctx, "user-1", o);
//   if (!t.ok()) return t.error();
//   store(t->Token);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/team.h"
#include "lib/zve/user.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Who created a token: the one member whose resource type the answer
// named; none for a type of another kind.
struct CreatedByChoice {
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<zve::Team> Team = {};
  std::shared_ptr<zve::User> User = {};
};
JSONAPI_DECLARE(CreatedByChoice);

// Resource type "authentication-tokens".
struct UserToken {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::string Description = {};
  moment::Time LastUsedAt = {};
  std::string Token = {};
  moment::Time ExpiredAt = {};
  std::shared_ptr<CreatedByChoice> CreatedBy = {};
};
JSONAPI_DECLARE(UserToken);

struct UserTokenList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<UserToken>> Items = {};
};
JSONAPI_DECLARE(UserTokenList);

// No primary field: the document names no resource type. Description is
// left out when empty, ExpiredAt when absent.
struct UserTokenCreateOptions {
  std::string Description = {};
  std::optional<moment::Time> ExpiredAt = {};
};
JSONAPI_DECLARE(UserTokenCreateOptions);

// Every identifier is checked first: "invalid value for user ID" or
// "invalid value for token ID".
class UserTokens {
 public:
  virtual ~UserTokens() = default;
  virtual errors::Result<UserToken> Create(const context::Context& ctx, const std::string& userID,
                                           const UserTokenCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& tokenID) = 0;
  // Sends no paging keys.
  virtual errors::Result<UserTokenList> List(const context::Context& ctx, const std::string& userID) = 0;
  virtual errors::Result<UserToken> Read(const context::Context& ctx, const std::string& tokenID) = 0;
};

std::unique_ptr<zve::UserTokens> newUserTokens(const Client& c);

}  // namespace zve
