// The longest lifetime an organization allows a token of each kind: the
// policy record, the document that replaces the policies and the
// OrganizationTokenTTLPolicies service. Lifetimes are milliseconds in a
// 64-bit integer (thirty days do not fit in 32 bits).
//
// Example (audit-trail tokens live at most thirty days):
//   zve::OrganizationTokenTTLPolicyUpdateOptions o;
//   o.Policies = {{.TokenType = "audit-trails", .MaxTTLMs = 2592000000}};
//   auto policies = client->OrganizationTokenTTLPolicies->Update(ctx, "acme", o);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization_token.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "organization-token-ttl-policies".
struct OrganizationTokenTTLPolicy {
  std::string ID = {};
  zve::TokenType TokenType = {};
  int64_t MaxTTLMs = 0;
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
};
JSONAPI_DECLARE(OrganizationTokenTTLPolicy);

struct OrganizationTokenTTLPolicyList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<OrganizationTokenTTLPolicy>> Items = {};
};
JSONAPI_DECLARE(OrganizationTokenTTLPolicyList);

struct OrganizationTokenTTLPolicyListOptions : zve::ListOptions {};
JSONAPI_DECLARE(OrganizationTokenTTLPolicyListOptions);

// One plain object of the policy list; both keys are always written.
struct OrganizationTokenTTLPolicyUpdateItem {
  zve::TokenType TokenType = {};
  int64_t MaxTTLMs = 0;
};
JSONAPI_DECLARE(OrganizationTokenTTLPolicyUpdateItem);

// The whole list of policies, in order, as the one attribute
// token-ttl-policies.
struct OrganizationTokenTTLPolicyUpdateOptions {
  std::string Type = {};  // leave empty
  std::vector<OrganizationTokenTTLPolicyUpdateItem> Policies = {};
};
JSONAPI_DECLARE(OrganizationTokenTTLPolicyUpdateOptions);

// The organization is checked first: "invalid value for organization".
class OrganizationTokenTTLPolicies {
 public:
  virtual ~OrganizationTokenTTLPolicies() = default;
  // options may be null.
  virtual errors::Result<OrganizationTokenTTLPolicyList> List(const context::Context& ctx,
                                                              const std::string& organization,
                                                              const OrganizationTokenTTLPolicyListOptions* options) = 0;
  // Then "policies is required" for an empty list. The answer's policies,
  // without paging.
  virtual errors::Result<std::vector<std::shared_ptr<OrganizationTokenTTLPolicy>>> Update(
      const context::Context& ctx, const std::string& organization,
      const OrganizationTokenTTLPolicyUpdateOptions& options) = 0;
};

std::unique_ptr<zve::OrganizationTokenTTLPolicies> newOrganizationTokenTTLPolicies(const Client& c);

}  // namespace zve
