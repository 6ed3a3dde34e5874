/*
 * Turns calls on a team's API tokens into requests to the service. Apart from Create, which
 * forwards to CreateWithOptions, each operation is one op chain: an HTTP method and path template,
 * an identifier that fills %s and has its own error when invalid, options where there are some,
 * then send. A typed send parses the answer, a plain one yields only an error. The tables at the
 * end tell the codec which attribute, relation or query key belongs to each field.
 */
#include "lib/zve/team_token.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Holds nothing but the client reference, so calls leave no state here and may come in any order.
class teamTokens : public zve::TeamTokens {
 public:
  explicit teamTokens(const Client& c) : client(c) {}

  errors::Result<TeamToken> Create(const context::Context& ctx, const std::string& teamID) override {
    // Empty options have no Description, so this takes the singular path and sends no attributes.
    return CreateWithOptions(ctx, teamID, {});
  }
  errors::Result<TeamToken> CreateWithOptions(const context::Context& ctx, const std::string& teamID,
                                              const TeamTokenCreateOptions& options) override {
    // Presence decides, not content: Description = "" goes to the plural path, while options with
    // only ExpiredAt go to the singular one.
    return op(client, ctx, "POST",
              options.Description.has_value() ? "teams/%s/authentication-tokens" : "teams/%s/authentication-token")
        .id(teamID, kBadTeamID)
        .options(&options)
        .send<TeamToken>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& teamID) override {
    // Reaches only the token under the team's singular path; a token made with a description is
    // deleted through DeleteByID.
    return op(client, ctx, "DELETE", "teams/%s/authentication-token").id(teamID, kBadTeamID).send();
  }
  errors::Error DeleteByID(const context::Context& ctx, const std::string& tokenID) override {
    return op(client, ctx, "DELETE", "authentication-tokens/%s").id(tokenID, kBadTokenID).send();
  }
  errors::Result<TeamTokenList> List(const context::Context& ctx, const std::string& organization,
                                     const TeamTokenListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/team-tokens")
        .id(organization, kBadOrganization)
        .options(options)
        .send<TeamTokenList>();
  }
  errors::Result<TeamToken> Read(const context::Context& ctx, const std::string& teamID) override {
    return op(client, ctx, "GET", "teams/%s/authentication-token").id(teamID, kBadTeamID).send<TeamToken>();
  }
  errors::Result<TeamToken> ReadByID(const context::Context& ctx, const std::string& tokenID) override {
    return op(client, ctx, "GET", "authentication-tokens/%s").id(tokenID, kBadTokenID).send<TeamToken>();
  }

  // A reference, not a copy: the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::TeamTokens> newTeamTokens(const Client& c) { return std::make_unique<teamTokens>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// created-by is a polyrelation because its resource may be of several types; CreatedByChoice has a
// pointer for each, whereas team has one fixed type.
JSONAPI_RECORD_OUT_OF_LINE(TeamToken, "zve.TeamToken", JSONAPI_FIELD(ID, .jsonapi = "primary,authentication-tokens"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(LastUsedAt, .jsonapi = "attr,last-used-at,iso8601"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token"),
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601"),
    JSONAPI_FIELD(CreatedBy, .jsonapi = "polyrelation,created-by"),
    JSONAPI_FIELD(Team, .jsonapi = "relation,team"));

JSONAPI_RECORD_OUT_OF_LINE(TeamTokenList, "zve.TeamTokenList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// These are url tags, so the fields become query keys rather than body attributes; the paging keys
// come from the ListOptions base.
JSONAPI_RECORD_OUT_OF_LINE(TeamTokenListOptions, "zve.TeamTokenListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Query, .url = "q,omitempty"), JSONAPI_FIELD(Sort, .url = "sort,omitempty"));

// On the optional Description, omitempty drops an absent value but keeps a given empty string,
// which is sent as "description":"".
JSONAPI_RECORD_OUT_OF_LINE(TeamTokenCreateOptions, "zve.TeamTokenCreateOptions",
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"));

}  // namespace zve
