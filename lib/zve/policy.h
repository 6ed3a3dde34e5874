// An organization's policies: the policy record, the texts naming a
// policy's language and its enforcement (which policy sets and policy
// evaluations share), the options and documents, and the Policies service,
// which also uploads and downloads a policy's text.
//
// Example:
//   zve::PolicyCreateOptions o{.Name = "no-public-buckets", .Kind = zve::PolicyKind("opa"),
//                              .Query = "data.main.deny", .EnforcementLevel = zve::EnforcementLevel("mandatory")};
//   auto p = client->Policies->Create(ctx, "acme", o);
//   if (!p.ok()) return p.error();
//   if (auto err = client->Policies->Upload(ctx, p->ID, text); !err.ok()) return err;
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// The language a policy or policy set is written in. The client tests only
// "opa" itself (such a policy needs a query); other values pass through.
struct PolicyKind : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicyKind);

// How strictly a policy's failure stops a run; passed through as given.
struct EnforcementLevel : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(EnforcementLevel);

// One entry of a policy's "enforce" attribute.
struct Enforcement {
  std::string Path = {};
  EnforcementLevel Mode = {};
};
JSONAPI_DECLARE(Enforcement);

// Resource type "policies".
struct Policy {
  std::string ID = {};
  std::string Name = {};
  PolicyKind Kind = {};
  std::optional<std::string> Query = {};
  std::string Description = {};
  std::vector<std::shared_ptr<Enforcement>> Enforce = {};
  zve::EnforcementLevel EnforcementLevel = {};
  int PolicySetCount = 0;  // the policy sets that hold the policy
  moment::Time UpdatedAt = {};
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_DECLARE(Policy);

struct PolicyList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Policy>> Items = {};
};
JSONAPI_DECLARE(PolicyList);

// Each left out of the query when empty.
struct PolicyListOptions : zve::ListOptions {
  std::string Search = {};  // "search[name]"
  PolicyKind Kind = {};     // "filter[kind]"
};
JSONAPI_DECLARE(PolicyListOptions);

// One entry of the "enforce" attribute of a document.
struct EnforcementOptions {
  std::optional<std::string> Path = {};
  std::optional<zve::EnforcementLevel> Mode = {};
};
JSONAPI_DECLARE(EnforcementOptions);

// Name is always sent; Kind is left out when empty, the others when
// absent. Enforce given empty is sent as an empty list.
struct PolicyCreateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  PolicyKind Kind = {};
  std::optional<std::string> Query = {};
  std::optional<std::string> Description = {};
  std::optional<std::vector<EnforcementOptions>> Enforce = {};
  std::optional<zve::EnforcementLevel> EnforcementLevel = {};
};
JSONAPI_DECLARE(PolicyCreateOptions);

// Each left out when absent; Enforce given empty is sent as an empty list.
// A policy's name and kind cannot change.
struct PolicyUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Description = {};
  std::optional<std::string> Query = {};
  std::optional<std::vector<EnforcementOptions>> Enforce = {};
  std::optional<zve::EnforcementLevel> EnforcementLevel = {};
};
JSONAPI_DECLARE(PolicyUpdateOptions);

// A policy is addressed by its ID ("invalid value for policy ID"), the
// list and Create by the organization's name ("invalid value for
// organization").
class Policies {
 public:
  virtual ~Policies() = default;
  // Failures before sending, after the organization's, in order: "name is
  // required"; "invalid value for name"; "query cannot be empty" (kind
  // "opa" without a query or with an empty one); "enforce or
  // enforcement-level is required"; "enforce and enforcement-level may not
  // both be specified together" (an empty Enforce counts as given); then
  // per Enforce entry, the first failing one deciding: "enforcement path
  // is required" (absent or empty), "enforcement mode is required".
  virtual errors::Result<Policy> Create(const context::Context& ctx, const std::string& organization,
                                        PolicyCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& policyID) = 0;
  // The policy's text exactly as the service answered it; none with an error.
  virtual errors::Result<std::string> Download(const context::Context& ctx, const std::string& policyID) = 0;
  // options may be null.
  virtual errors::Result<PolicyList> List(const context::Context& ctx, const std::string& organization,
                                          const PolicyListOptions* options) = 0;
  virtual errors::Result<Policy> Read(const context::Context& ctx, const std::string& policyID) = 0;
  // The document is not checked.
  virtual errors::Result<Policy> Update(const context::Context& ctx, const std::string& policyID,
                                        PolicyUpdateOptions options) = 0;
  // PUTs content as it is (empty: an empty body) to the API with the token,
  // through the limiter and the retries, each attempt with the whole body;
  // Content-Type "application/octet-stream". The answer's body is not read.
  virtual errors::Error Upload(const context::Context& ctx, const std::string& policyID,
                               const std::string& content) = 0;
};

std::unique_ptr<zve::Policies> newPolicies(const Client& c);

}  // namespace zve
