// The parameters a policy set hands to its policies: key and value pairs
// of resource type "vars", optionally sensitive, and the
// PolicySetParameters service that manages them.
//
// Example:
//   zve::PolicySetParameterCreateOptions o{.Key = "region", .Value = "eu-west",
//                                          .Category = zve::CategoryPolicySet};
//   auto p = client->PolicySetParameters->Create(ctx, "polset-1", o);
//   if (!p.ok()) return p.error();
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/policy_set.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/variable.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// The one category of a policy set parameter.
inline const CategoryType CategoryPolicySet{"policy-set"};

// Resource type "vars". Value is a secret when Sensitive is set: the
// client passes it through and never shows it.
struct PolicySetParameter {
  std::string ID = {};
  std::string Key = {};
  std::string Value = {};
  CategoryType Category = {};  // "policy-set"
  bool Sensitive = false;
  std::shared_ptr<zve::PolicySet> PolicySet = {};  // "configurable": the owning set
};
JSONAPI_DECLARE(PolicySetParameter);

struct PolicySetParameterList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<PolicySetParameter>> Items = {};
};
JSONAPI_DECLARE(PolicySetParameterList);

struct PolicySetParameterListOptions : zve::ListOptions {};
JSONAPI_DECLARE(PolicySetParameterListOptions);

// Key and Category are always sent; Value and Sensitive are left out when
// absent.
struct PolicySetParameterCreateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Key = {};
  std::optional<std::string> Value = {};
  std::optional<CategoryType> Category = {};
  std::optional<bool> Sensitive = {};
};
JSONAPI_DECLARE(PolicySetParameterCreateOptions);

// Each left out when absent; the category cannot change.
struct PolicySetParameterUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Key = {};
  std::optional<std::string> Value = {};
  std::optional<bool> Sensitive = {};
};
JSONAPI_DECLARE(PolicySetParameterUpdateOptions);

// A parameter is addressed by its set's ID ("invalid value for policy set
// ID"), checked first, and its own ("invalid value for parameter ID").
class PolicySetParameters {
 public:
  virtual ~PolicySetParameters() = default;
  // After the set ID: "key is required" (absent or empty), "category is
  // required" (absent), "category must be policy-set" (any other value).
  virtual errors::Result<PolicySetParameter> Create(const context::Context& ctx, const std::string& policySetID,
                                                    PolicySetParameterCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& policySetID,
                               const std::string& parameterID) = 0;
  // options may be null.
  virtual errors::Result<PolicySetParameterList> List(const context::Context& ctx, const std::string& policySetID,
                                                      const PolicySetParameterListOptions* options) = 0;
  virtual errors::Result<PolicySetParameter> Read(const context::Context& ctx, const std::string& policySetID,
                                                  const std::string& parameterID) = 0;
  // The document is not checked.
  virtual errors::Result<PolicySetParameter> Update(const context::Context& ctx, const std::string& policySetID,
                                                    const std::string& parameterID,
                                                    PolicySetParameterUpdateOptions options) = 0;
};

std::unique_ptr<zve::PolicySetParameters> newPolicySetParameters(const Client& c);

}  // namespace zve
