/*
 * Sends the create, read and delete requests for an organization's token, which share one path and
 * differ in HTTP method, query and body. The short methods forward to their WithOptions forms with
 * empty options, and those build one request chain on op: the organization fills the path, checks
 * can stop the call, then the request goes out. The field descriptions at the end of the file
 * steer the result, since they decide whether an option lands in the query, in the document or in
 * neither.
 */
#include "lib/zve/organization_token.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/jsonapi/plain.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

class organizationTokens : public zve::OrganizationTokens {
 public:
  explicit organizationTokens(const Client& c) : client(c) {}

  errors::Result<OrganizationToken> Create(const context::Context& ctx, const std::string& organization) override {
    // Empty options leave both optionals unset, so the request has no query and its document is
    // {"data":{"type":""}}.
    return CreateWithOptions(ctx, organization, {});
  }
  errors::Result<OrganizationToken> CreateWithOptions(const context::Context& ctx, const std::string& organization,
                                                      const OrganizationTokenCreateOptions& options) override {
    // The one record is both the document (only expired-at) and the query
    // (only token).
    auto query = jsonapi::QueryValues(&options);
    // A failed query conversion has no value to move from, so extra then gets empty Values and
    // check carries the error that stops the call. The id step stays ahead of check so that a bad
    // organization is reported first.
    return op(client, ctx, "POST", "organizations/%s/authentication-token")
        .id(organization, kBadOrganization)
        .check([&] { return query.ok() ? errors::Error() : query.error(); })
        .extra(query.ok() ? std::move(*query) : url::Values())
        .options(&options)
        .send<OrganizationToken>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& organization) override {
    return DeleteWithOptions(ctx, organization, {});
  }
  errors::Error DeleteWithOptions(const context::Context& ctx, const std::string& organization,
                                  const OrganizationTokenDeleteOptions& options) override {
    auto query = jsonapi::QueryValues(&options);
    // The options go in only through extra and are not handed to the options step as Create does,
    // which keeps a DELETE free of a body.
    return op(client, ctx, "DELETE", "organizations/%s/authentication-token")
        .id(organization, kBadOrganization)
        .check([&] { return query.ok() ? errors::Error() : query.error(); })
        .extra(query.ok() ? std::move(*query) : url::Values())
        .send();
  }
  errors::Result<OrganizationToken> Read(const context::Context& ctx, const std::string& organization) override {
    return ReadWithOptions(ctx, organization, {});
  }
  errors::Result<OrganizationToken> ReadWithOptions(const context::Context& ctx, const std::string& organization,
                                                    const OrganizationTokenReadOptions& options) override {
    // On a GET the options step writes the query, so no separate QueryValues call is needed: the
    // kind audit-trails becomes ?token=audit-trails with an empty body.
    return op(client, ctx, "GET", "organizations/%s/authentication-token")
        .id(organization, kBadOrganization)
        .options(&options)
        .send<OrganizationToken>();
  }

  // Not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

// The caller owns the returned service, which keeps a reference to c rather than a copy.
std::unique_ptr<zve::OrganizationTokens> newOrganizationTokens(const Client& c) {
  return std::make_unique<organizationTokens>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(TokenType);

JSONAPI_RECORD_OUT_OF_LINE(OrganizationToken, "zve.OrganizationToken",
    JSONAPI_FIELD(ID, .jsonapi = "primary,authentication-tokens"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(LastUsedAt, .jsonapi = "attr,last-used-at,iso8601"),
    JSONAPI_FIELD(Token, .jsonapi = "attr,token"),
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601"),
    JSONAPI_FIELD(CreatedBy, .jsonapi = "polyrelation,created-by"));

// One record feeds two encoders. The url tag "-" holds ExpiredAt out of the query, and TokenType
// has no jsonapi tag, which holds it out of the document. With both set, the call sends
// ?token=audit-trails and a single expired-at attribute.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenCreateOptions, "zve.OrganizationTokenCreateOptions",
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,iso8601,omitempty", .url = "-"),
    JSONAPI_FIELD(TokenType, .url = "token,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenReadOptions, "zve.OrganizationTokenReadOptions",
    JSONAPI_FIELD(TokenType, .url = "token,omitempty"));

// With url tags alone, a field added here reaches the service through the query.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenDeleteOptions, "zve.OrganizationTokenDeleteOptions",
    JSONAPI_FIELD(TokenType, .url = "token,omitempty"));

}  // namespace zve
