/*
 * Implements the UserTokens service and describes its records to the codec. Creating and listing
 * go through the owning user's path, while reading and deleting address a token by its own ID.
 * Each call checks its identifier as it fills the path.
 */
#include "lib/zve/user_token.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Defined here for Create and List; kBadTokenID, used by the other two, is not.
const errors::Error kBadUserID = errors::New("invalid value for user ID");

// Holds the client by reference, so the client must outlive the service.
class userTokens : public zve::UserTokens {
 public:
  explicit userTokens(const Client& c) : client(c) {}

  errors::Result<UserToken> Create(const context::Context& ctx, const std::string& userID,
                                   const UserTokenCreateOptions& options) override {
    return op(client, ctx, "POST", "users/%s/authentication-tokens")
        .id(userID, kBadUserID)
        .options(&options)
        .send<UserToken>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& tokenID) override {
    // send without a type yields just an Error, as there is no record to decode.
    return op(client, ctx, "DELETE", "authentication-tokens/%s").id(tokenID, kBadTokenID).send();
  }
  errors::Result<UserTokenList> List(const context::Context& ctx, const std::string& userID) override {
    return op(client, ctx, "GET", "users/%s/authentication-tokens").id(userID, kBadUserID).send<UserTokenList>();
  }
  errors::Result<UserToken> Read(const context::Context& ctx, const std::string& tokenID) override {
    return op(client, ctx, "GET", "authentication-tokens/%s").id(tokenID, kBadTokenID).send<UserToken>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::UserTokens> newUserTokens(const Client& c) { return std::make_unique<userTokens>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The members carry no attribute names: the polyrelation in UserToken sets one of them by the
// resource type of the answer, "teams" setting Team, for example.
JSONAPI_RECORD_OUT_OF_LINE(CreatedByChoice, "zve.CreatedByChoice", JSONAPI_FIELD(Organization), JSONAPI_FIELD(Team),
    JSONAPI_FIELD(User));

JSONAPI_RECORD_OUT_OF_LINE(UserToken, "zve.UserToken", JSONAPI_FIELD(ID, .jsonapi = "primary,authentication-tokens"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(LastUsedAt, .jsonapi = "attr,last-used-at,iso8601"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token"),
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601"),
    JSONAPI_FIELD(CreatedBy, .jsonapi = "polyrelation,created-by"));

JSONAPI_RECORD_OUT_OF_LINE(UserTokenList, "zve.UserTokenList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// With no primary field the document goes out with "type":"". An unset ExpiredAt is left out; a
// set one is written like 2025-01-01T00:00:00Z.
JSONAPI_RECORD_OUT_OF_LINE(UserTokenCreateOptions, "zve.UserTokenCreateOptions",
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601,omitempty"));

}  // namespace zve
