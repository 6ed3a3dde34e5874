// The outcome of each policy set within a policy evaluation: the outcome
// record with one entry per policy, the list options with their filters,
// and the PolicySetOutcomes service.
//
// Example (the failed outcomes and the mandatory ones):
//   zve::PolicySetOutcomeListOptions o;
//   o.Filter = {{"0", {.Status = "failed"}}, {"1", {.EnforcementLevel = "mandatory"}}};
//   auto list = client->PolicySetOutcomes->List(ctx, "poleval-1", &o);
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/policy.h"
#include "lib/zve/policy_evaluation.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

struct OutcomeOutput {
  std::string Print = {};
};
JSONAPI_DECLARE(OutcomeOutput);

// One policy's outcome; its keys are written with underscores.
struct Outcome {
  zve::EnforcementLevel EnforcementLevel = {};
  std::string Query = {};
  std::string Status = {};
  std::string PolicyName = {};
  std::string Description = {};
  std::vector<OutcomeOutput> Output = {};
};
JSONAPI_DECLARE(Outcome);

// Resource type "policy-set-outcomes". The count's key is "result_count",
// unlike the record's other keys.
struct PolicySetOutcome {
  std::string ID = {};
  std::vector<Outcome> Outcomes = {};
  std::string Error = {};
  std::optional<bool> Overridable = {};
  std::string PolicySetName = {};
  std::string PolicySetDescription = {};
  PolicyResultCount ResultCount = {};
  std::shared_ptr<zve::PolicyEvaluation> PolicyEvaluation = {};
};
JSONAPI_DECLARE(PolicySetOutcome);

struct PolicySetOutcomeList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<PolicySetOutcome>> Items = {};
};
JSONAPI_DECLARE(PolicySetOutcomeList);

// An empty part is no filter.
struct PolicySetOutcomeListFilter {
  std::string Status = {};
  std::string EnforcementLevel = {};
};

// ListOptions absent: no paging parameters. Filter, by a key the caller
// chooses (a position such as "0"), becomes "filter[KEY][status]" and
// "filter[KEY][enforcement_level]".
struct PolicySetOutcomeListOptions {
  std::optional<zve::ListOptions> ListOptions = {};
  std::map<std::string, PolicySetOutcomeListFilter> Filter = {};
};

class PolicySetOutcomes {
 public:
  virtual ~PolicySetOutcomes() = default;
  // GET "policy-evaluations/%s/policy-set-outcomes" ("invalid value for
  // policy evaluation ID"), the ID escaped as a query component (a colon
  // goes as %3A); options may be null.
  virtual errors::Result<PolicySetOutcomeList> List(const context::Context& ctx, const std::string& policyEvaluationID,
                                                    const PolicySetOutcomeListOptions* options) = 0;
  // GET "policy-set-outcomes/%s" ("invalid value for policy set outcome ID").
  virtual errors::Result<PolicySetOutcome> Read(const context::Context& ctx, const std::string& policySetOutcomeID) = 0;
};

std::unique_ptr<zve::PolicySetOutcomes> newPolicySetOutcomes(const Client& c);

}  // namespace zve
