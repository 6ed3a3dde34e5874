// Users: the user record that many records point to (a run's creator, a
// token's, a membership's user, whoever acknowledged a stack diagnostic),
// the document that updates one's own account, and the Users service,
// which acts on the account the client's token belongs to.
//
// Example:
//   auto me = client->Users->ReadCurrent(ctx);
//   if (!me.ok()) return me.error();
//   bool admin = me->IsSiteAdmin.value_or(false);   // absent when not sent
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Whether a user's second factor is on and confirmed.
struct TwoFactor {
  bool Enabled = false;
  bool Verified = false;
};
JSONAPI_DECLARE(TwoFactor);

// What a user may do with their own account.
struct UserPermissions {
  bool CanCreateOrganizations = false;
  bool CanChangeEmail = false;
  bool CanChangeUsername = false;
  bool CanManageUserTokens = false;
  bool CanView2FaSettings = false;
  bool CanManageQcpAccount = false;
};
JSONAPI_DECLARE(UserPermissions);

// Resource type "users". The three optional flags stay absent when the
// service does not send them.
struct User {
  std::string ID = {};
  std::string AvatarURL = {};
  std::string Email = {};
  bool IsServiceAccount = false;
  std::shared_ptr<zve::TwoFactor> TwoFactor = {};
  std::string UnconfirmedEmail = {};
  std::string Username = {};
  bool V2Only = false;
  std::optional<bool> IsSiteAdmin = {};
  std::optional<bool> IsAdmin = {};
  std::optional<bool> IsSsoLogin = {};
  std::shared_ptr<UserPermissions> Permissions = {};
};
JSONAPI_DECLARE(User);

// Each attribute is left out when absent.
struct UserUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Username = {};
  std::optional<std::string> Email = {};
};
JSONAPI_DECLARE(UserUpdateOptions);

// No checks: both operations act on the account of the client's token.
class Users {
 public:
  virtual ~Users() = default;
  virtual errors::Result<User> ReadCurrent(const context::Context& ctx) = 0;
  virtual errors::Result<User> UpdateCurrent(const context::Context& ctx, const UserUpdateOptions& options) = 0;
};

std::unique_ptr<zve::Users> newUsers(const Client& c);

}  // namespace zve
