/*
 * Turns each OAuth token operation into one request, written as a chain: method and path template,
 * the checked identifier that fills %s, the options if the operation has them, then send. The type
 * given to send is the record the answer is decoded into; Delete gives none and so yields only an
 * error. The record descriptions at the end pair struct fields with JSON:API members for those
 * options and answers.
 */
#include "lib/zve/oauth_token.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadOAuthTokenID = errors::New("invalid value for OAuth token ID");

class oAuthTokens : public zve::OAuthTokens {
 public:
  explicit oAuthTokens(const Client& c) : client(c) {}

  errors::Error Delete(const context::Context& ctx, const std::string& oAuthTokenID) override {
    return op(client, ctx, "DELETE", "oauth-tokens/%s").id(oAuthTokenID, kBadOAuthTokenID).send();
  }
  errors::Result<OAuthTokenList> List(const context::Context& ctx, const std::string& organization,
                                      const OAuthTokenListOptions* options) override {
    // options goes on as the pointer it came as, so a null one reaches the chain unchanged and the
    // request has no query.
    return op(client, ctx, "GET", "organizations/%s/oauth-tokens")
        .id(organization, kBadOrganization)
        .options(options)
        .send<OAuthTokenList>();
  }
  errors::Result<OAuthToken> Read(const context::Context& ctx, const std::string& oAuthTokenID) override {
    return op(client, ctx, "GET", "oauth-tokens/%s").id(oAuthTokenID, kBadOAuthTokenID).send<OAuthToken>();
  }
  errors::Result<OAuthToken> Update(const context::Context& ctx, const std::string& oAuthTokenID,
                                    const OAuthTokenUpdateOptions& options) override {
    return op(client, ctx, "PATCH", "oauth-tokens/%s")
        .id(oAuthTokenID, kBadOAuthTokenID)
        .options(&options)
        .send<OAuthToken>();
  }

  // Held by reference, so the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::OAuthTokens> newOAuthTokens(const Client& c) { return std::make_unique<oAuthTokens>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(OAuthToken, "zve.OAuthToken", JSONAPI_FIELD(ID, .jsonapi = "primary,oauth-tokens"),
    JSONAPI_FIELD(UID, .jsonapi = "attr,uid"), JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(HasSSHKey, .jsonapi = "attr,has-ssh-key"),
    JSONAPI_FIELD(ServiceProviderUser, .jsonapi = "attr,service-provider-user"),
    JSONAPI_FIELD(OAuthClient, .jsonapi = "relation,oauth-client"));

JSONAPI_RECORD_OUT_OF_LINE(OAuthTokenList, "zve.OAuthTokenList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(OAuthTokenListOptions, "zve.OAuthTokenListOptions", JSONAPI_BASE(ListOptions));

// omitempty drops an unset key, and the type comes from the tag: an update with nothing set sends
// only {"data":{"type":"oauth-tokens"}}.
JSONAPI_RECORD_OUT_OF_LINE(OAuthTokenUpdateOptions, "zve.OAuthTokenUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,oauth-tokens"),
    JSONAPI_FIELD(PrivateSSHKey, .jsonapi = "attr,ssh-key,omitempty"));

}  // namespace zve
