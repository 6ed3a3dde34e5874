/*
 * Turns token calls into requests on two paths: creating, listing and reading go under
 * admin/scim-tokens, while deleting goes to the general authentication-tokens path. Create is a
 * short form of CreateWithOptions, so both pass the same description check. The service keeps a
 * reference to the client, which must outlive it.
 */
#include "lib/zve/admin_setting_scim_token.h"

#include "lib/zve/op.h"

namespace zve {

namespace {

const errors::Error kBadSCIMTokenID = errors::New("invalid value for token ID");
const errors::Error kDescriptionRequired = errors::New("SCIM token description can't be blank");

class adminSCIMTokens : public zve::AdminSCIMTokens {
 public:
  explicit adminSCIMTokens(const Client& c) : client(c) {}

  errors::Result<AdminSCIMToken> Create(const context::Context& ctx, const std::string& description) override {
    // ExpiredAt stays absent and so out of the document. An empty description becomes an optional
    // that is present but empty, which CreateWithOptions still refuses.
    return CreateWithOptions(ctx, {.Description = description});
  }
  errors::Result<AdminSCIMToken> CreateWithOptions(const context::Context& ctx,
                                                   const AdminSCIMTokenCreateOptions& options) override {
    return op(client, ctx, "POST", "admin/scim-tokens")
        .required(options.Description, kDescriptionRequired)
        .options(&options)
        .send<AdminSCIMToken>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& tokenID) override {
    // The ID fills the %s, so an empty one is refused here before it can produce a path that names
    // no token.
    return op(client, ctx, "DELETE", "authentication-tokens/%s").id(tokenID, kBadSCIMTokenID).send();
  }
  errors::Result<AdminSCIMTokenList> List(const context::Context& ctx) override {
    return op(client, ctx, "GET", "admin/scim-tokens").send<AdminSCIMTokenList>();
  }
  errors::Result<AdminSCIMToken> Read(const context::Context& ctx, const std::string& tokenID) override {
    return op(client, ctx, "GET", "admin/scim-tokens/%s").id(tokenID, kBadSCIMTokenID).send<AdminSCIMToken>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AdminSCIMTokens> newAdminSCIMTokens(const Client& c) {
  return std::make_unique<adminSCIMTokens>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The resource type differs from the path the tokens are read from; an answer of another type
// fails to decode.
JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMToken, "zve.AdminSCIMToken",
    JSONAPI_FIELD(ID, .jsonapi = "primary,authentication-tokens"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(LastUsedAt, .jsonapi = "attr,last-used-at,iso8601"),
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMTokenList, "zve.AdminSCIMTokenList", JSONAPI_FIELD(Items));

// With no primary field, the document goes out with an empty type. Description needs no omitempty,
// as a request without one never passes the check.
JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMTokenCreateOptions, "zve.AdminSCIMTokenCreateOptions",
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601,omitempty"));

}  // namespace zve
