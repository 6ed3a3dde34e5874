/*
 * Sends the site administration's requests about user accounts and decodes the answers. Each call
 * builds one op from the client, an HTTP method and a path, adds the checked user ID or the list
 * options, and sends it. The five calls that change a user's state share one private helper and
 * differ only in the path. Callers get the class through newAdminUsers and see just the interface.
 * The records at the end tie the C++ fields to their names in documents and queries.
 */
#include "lib/zve/admin_user.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Shared by Delete and the five actions, so a bad ID reads the same from each.
const errors::Error kBadUser = errors::New("invalid value for user");

class adminUsers : public zve::AdminUsers {
 public:
  explicit adminUsers(const Client& c) : client(c) {}

  errors::Error Delete(const context::Context& ctx, const std::string& userID) override {
    return op(client, ctx, "DELETE", "admin/users/%s").id(userID, kBadUser).send();
  }
  errors::Result<AdminUser> Disable2FA(const context::Context& ctx, const std::string& userID) override {
    return action(ctx, "admin/users/%s/actions/disable_two_factor", userID);
  }
  errors::Result<AdminUser> GrantAdmin(const context::Context& ctx, const std::string& userID) override {
    return action(ctx, "admin/users/%s/actions/grant_admin", userID);
  }
  errors::Result<AdminUserList> List(const context::Context& ctx, const AdminUserListOptions* options) override {
    // With Query "ann" and Administrators "true" the query carries q=ann and filter[admin]=true,
    // the brackets being percent-encoded.
    return op(client, ctx, "GET", "admin/users").options(options).send<AdminUserList>();
  }
  errors::Result<AdminUser> RevokeAdmin(const context::Context& ctx, const std::string& userID) override {
    return action(ctx, "admin/users/%s/actions/revoke_admin", userID);
  }
  errors::Result<AdminUser> Suspend(const context::Context& ctx, const std::string& userID) override {
    return action(ctx, "admin/users/%s/actions/suspend", userID);
  }
  errors::Result<AdminUser> Unsuspend(const context::Context& ctx, const std::string& userID) override {
    return action(ctx, "admin/users/%s/actions/unsuspend", userID);
  }

 private:
  // The path must hold one %s, which the ID fills: "user-1" with the suspend path gives
  // admin/users/user-1/actions/suspend.
  errors::Result<AdminUser> action(const context::Context& ctx, std::string_view path, const std::string& userID) {
    return op(client, ctx, "POST", path).id(userID, kBadUser).send<AdminUser>();
  }

  // Held by reference, so the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AdminUsers> newAdminUsers(const Client& c) { return std::make_unique<adminUsers>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The tags are the names on the wire: changing one changes what is read from an answer, while a
// C++ field can be renamed freely together with its entry here.
JSONAPI_RECORD_OUT_OF_LINE(AdminUser, "zve.AdminUser", JSONAPI_FIELD(ID, .jsonapi = "primary,users"),
    JSONAPI_FIELD(Email, .jsonapi = "attr,email"), JSONAPI_FIELD(Username, .jsonapi = "attr,username"),
    JSONAPI_FIELD(AvatarURL, .jsonapi = "attr,avatar-url"), JSONAPI_FIELD(TwoFactor, .jsonapi = "attr,two-factor"),
    JSONAPI_FIELD(IsAdmin, .jsonapi = "attr,is-admin"), JSONAPI_FIELD(IsSuspended, .jsonapi = "attr,is-suspended"),
    JSONAPI_FIELD(IsServiceAccount, .jsonapi = "attr,is-service-account"),
    JSONAPI_FIELD(Organizations, .jsonapi = "relation,organizations"));

JSONAPI_RECORD_OUT_OF_LINE(AdminUserList, "zve.AdminUserList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(AdminUserIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(AdminUserListOptions, "zve.AdminUserListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Query, .url = "q,omitempty"), JSONAPI_FIELD(Administrators, .url = "filter[admin],omitempty"),
    JSONAPI_FIELD(SuspendedUsers, .url = "filter[suspended],omitempty"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

}  // namespace zve
