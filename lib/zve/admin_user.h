// Site administration of users: every user account of the service, listed,
// deleted, suspended and given or stripped of site administration, and its
// second factor switched off.
//
// Example:
//   zve::AdminUserListOptions o{.Administrators = "true"};
//   auto admins = client->Admin.Users->List(ctx, &o);
//   auto user = client->Admin.Users->Suspend(ctx, "user-1");
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/user.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "users".
struct AdminUser {
  std::string ID = {};
  std::string Email = {};
  std::string Username = {};
  std::string AvatarURL = {};
  std::shared_ptr<zve::TwoFactor> TwoFactor = {};
  bool IsAdmin = false;
  bool IsSuspended = false;
  bool IsServiceAccount = false;
  std::vector<std::shared_ptr<Organization>> Organizations = {};
};
JSONAPI_DECLARE(AdminUser);

struct AdminUserList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminUser>> Items = {};
};
JSONAPI_DECLARE(AdminUserList);

// A related resource to include in an answer, passed through as given.
struct AdminUserIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AdminUserIncludeOpt);

// The two filters are texts of the service, sent as given; every field is
// left out when empty.
struct AdminUserListOptions : zve::ListOptions {
  std::string Query = {};
  std::string Administrators = {};
  std::string SuspendedUsers = {};
  std::vector<AdminUserIncludeOpt> Include = {};
};
JSONAPI_DECLARE(AdminUserListOptions);

// The user ID must pass validStringID, else "invalid value for user";
// nothing is sent then. The five actions send no body and hand back the
// user as the answer holds it.
class AdminUsers {
 public:
  virtual ~AdminUsers() = default;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& userID) = 0;
  virtual errors::Result<AdminUser> Disable2FA(const context::Context& ctx, const std::string& userID) = 0;
  virtual errors::Result<AdminUser> GrantAdmin(const context::Context& ctx, const std::string& userID) = 0;
  // options may be null.
  virtual errors::Result<AdminUserList> List(const context::Context& ctx, const AdminUserListOptions* options) = 0;
  virtual errors::Result<AdminUser> RevokeAdmin(const context::Context& ctx, const std::string& userID) = 0;
  virtual errors::Result<AdminUser> Suspend(const context::Context& ctx, const std::string& userID) = 0;
  virtual errors::Result<AdminUser> Unsuspend(const context::Context& ctx, const std::string& userID) = 0;
};

std::unique_ptr<zve::AdminUsers> newAdminUsers(const Client& c);

}  // namespace zve
