/*
 * Implements the Users service and describes its records to the JSON:API codec. Each operation
 * builds one request with op, and send decodes the answer into a User by way of the descriptions
 * at the end.
 */
#include "lib/zve/user.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Callers get this class through newUsers as a zve::Users. It keeps a reference to the client, so
// the client must outlive it.
class users : public zve::Users {
 public:
  explicit users(const Client& c) : client(c) {}

  errors::Result<User> ReadCurrent(const context::Context& ctx) override {
    return op(client, ctx, "GET", "account/details").send<User>();
  }
  errors::Result<User> UpdateCurrent(const context::Context& ctx, const UserUpdateOptions& options) override {
    // options is passed by address, which holds because send runs within the same expression.
    return op(client, ctx, "PATCH", "account/update").options(&options).send<User>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Users> newUsers(const Client& c) { return std::make_unique<users>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(TwoFactor, "zve.TwoFactor", JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(Verified, .jsonapi = "attr,verified"));

JSONAPI_RECORD_OUT_OF_LINE(UserPermissions, "zve.UserPermissions",
    JSONAPI_FIELD(CanCreateOrganizations, .jsonapi = "attr,can-create-organizations"),
    JSONAPI_FIELD(CanChangeEmail, .jsonapi = "attr,can-change-email"),
    JSONAPI_FIELD(CanChangeUsername, .jsonapi = "attr,can-change-username"),
    JSONAPI_FIELD(CanManageUserTokens, .jsonapi = "attr,can-manage-user-tokens"),
    JSONAPI_FIELD(CanView2FaSettings, .jsonapi = "attr,can-view2fa-settings"),
    JSONAPI_FIELD(CanManageQcpAccount, .jsonapi = "attr,can-manage-qcp-account"));

// The names are the wire names and must match the service's exactly. The flags declared optional
// in the header stay absent when their attribute is missing, while the plain ones keep their
// default of false.
JSONAPI_RECORD_OUT_OF_LINE(User, "zve.User", JSONAPI_FIELD(ID, .jsonapi = "primary,users"),
    JSONAPI_FIELD(AvatarURL, .jsonapi = "attr,avatar-url"), JSONAPI_FIELD(Email, .jsonapi = "attr,email"),
    JSONAPI_FIELD(IsServiceAccount, .jsonapi = "attr,is-service-account"),
    JSONAPI_FIELD(TwoFactor, .jsonapi = "attr,two-factor"),
    JSONAPI_FIELD(UnconfirmedEmail, .jsonapi = "attr,unconfirmed-email"),
    JSONAPI_FIELD(Username, .jsonapi = "attr,username"), JSONAPI_FIELD(V2Only, .jsonapi = "attr,v2-only"),
    JSONAPI_FIELD(IsSiteAdmin, .jsonapi = "attr,is-site-admin"),
    JSONAPI_FIELD(IsAdmin, .jsonapi = "attr,is-admin"),
    JSONAPI_FIELD(IsSsoLogin, .jsonapi = "attr,is-sso-login"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"));

// omitempty tests for presence here: an unset Email is left out, but one set to "" is sent as
// "email":"".
JSONAPI_RECORD_OUT_OF_LINE(UserUpdateOptions, "zve.UserUpdateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,users"),
    JSONAPI_FIELD(Username, .jsonapi = "attr,username,omitempty"),
    JSONAPI_FIELD(Email, .jsonapi = "attr,email,omitempty"));

}  // namespace zve
