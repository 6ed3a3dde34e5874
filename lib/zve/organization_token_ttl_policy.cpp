/*
 * Lists and replaces an organization's limits on token lifetime, using GET and PATCH on one path.
 * Both methods build a request chain on op that checks the organization first; Update also refuses
 * an empty list and returns the answer's items without their paging. The descriptions at the end
 * of the file shape the PATCH document, in which the policies travel as plain objects inside one
 * attribute.
 */
#include "lib/zve/organization_token_ttl_policy.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kPoliciesRequired = errors::New("policies is required");

class organizationTokenTTLPolicies : public zve::OrganizationTokenTTLPolicies {
 public:
  explicit organizationTokenTTLPolicies(const Client& c) : client(c) {}

  errors::Result<OrganizationTokenTTLPolicyList> List(const context::Context& ctx, const std::string& organization,
                                                      const OrganizationTokenTTLPolicyListOptions* options) override {
    // A null options pointer is passed straight on and gives a request without a query.
    return op(client, ctx, "GET", "organizations/%s/token-ttl-policies")
        .id(organization, kBadOrganization)
        .options(options)
        .send<OrganizationTokenTTLPolicyList>();
  }
  errors::Result<std::vector<std::shared_ptr<OrganizationTokenTTLPolicy>>> Update(
      const context::Context& ctx, const std::string& organization,
      const OrganizationTokenTTLPolicyUpdateOptions& options) override {
    // The steps run in order: a bad organization with no policies reports the organization, and a
    // good one with no policies reports kPoliciesRequired. In both cases nothing is sent.
    // sendItems decodes the same list record as List but hands back just its Items.
    return op(client, ctx, "PATCH", "organizations/%s/token-ttl-policies")
        .id(organization, kBadOrganization)
        .check([&] { return options.Policies.empty() ? kPoliciesRequired : errors::Error(); })
        .options(&options)
        .sendItems<OrganizationTokenTTLPolicyList>();
  }

  // Not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::OrganizationTokenTTLPolicies> newOrganizationTokenTTLPolicies(const Client& c) {
  return std::make_unique<organizationTokenTTLPolicies>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenTTLPolicy, "zve.OrganizationTokenTTLPolicy",
    JSONAPI_FIELD(ID, .jsonapi = "primary,organization-token-ttl-policies"),
    JSONAPI_FIELD(TokenType, .jsonapi = "attr,token-type"), JSONAPI_FIELD(MaxTTLMs, .jsonapi = "attr,max-ttl-ms"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenTTLPolicyList, "zve.OrganizationTokenTTLPolicyList",
    JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Adds no fields of its own; paging comes from the base, so a PageSize of 10 is sent as
// page[size]=10 with the brackets escaped.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenTTLPolicyListOptions, "zve.OrganizationTokenTTLPolicyListOptions",
    JSONAPI_BASE(ListOptions));

// These carry json tags, not jsonapi ones, because an item is a plain object without type or ID.
// Neither has omitempty, so a MaxTTLMs of 0 is written as 0.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenTTLPolicyUpdateItem, "zve.OrganizationTokenTTLPolicyUpdateItem",
    JSONAPI_FIELD(TokenType, .json = "token-type"), JSONAPI_FIELD(MaxTTLMs, .json = "max-ttl-ms"));

// The primary tag supplies the document's type even though callers leave Type empty.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationTokenTTLPolicyUpdateOptions, "zve.OrganizationTokenTTLPolicyUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,organization-token-ttl-policies"),
    JSONAPI_FIELD(Policies, .jsonapi = "attr,token-ttl-policies"));

}  // namespace zve
