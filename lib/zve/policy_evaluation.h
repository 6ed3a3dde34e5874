// Policy evaluations of a run's task stage: the evaluation record with its
// counts, and the PolicyEvaluations service, which lists a stage's
// evaluations.
//
// Example:
//   auto list = client->PolicyEvaluations->List(ctx, "ts-1", nullptr);
//   if (!list.ok()) return list.error();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/policy.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

struct PolicyEvaluationStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicyEvaluationStatus);

// When an evaluation, a task stage or a task result reached each status.
struct PolicyEvaluationStatusTimestamps {
  moment::Time ErroredAt = {};
  moment::Time RunningAt = {};
  moment::Time CanceledAt = {};
  moment::Time FailedAt = {};
  moment::Time PassedAt = {};
};
JSONAPI_DECLARE(PolicyEvaluationStatusTimestamps);

struct PolicyResultCount {
  int AdvisoryFailed = 0;
  int MandatoryFailed = 0;
  int Passed = 0;
  int Errored = 0;
};
JSONAPI_DECLARE(PolicyResultCount);

// The resource an evaluation is attached to. It has no identifier slot of
// its own: ID and Type come only from attributes "id" and "type" of an
// included resource, so a bare reference leaves both empty.
struct PolicyAttachable {
  std::string ID = {};
  std::string Type = {};
};
JSONAPI_DECLARE(PolicyAttachable);

// Resource type "policy-evaluations".
struct PolicyEvaluation {
  std::string ID = {};
  PolicyEvaluationStatus Status = {};
  zve::PolicyKind PolicyKind = {};
  PolicyEvaluationStatusTimestamps StatusTimestamps = {};
  std::shared_ptr<PolicyResultCount> ResultCount = {};  // null when absent
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  std::shared_ptr<PolicyAttachable> TaskStage = {};
};
JSONAPI_DECLARE(PolicyEvaluation);

struct PolicyEvaluationList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<PolicyEvaluation>> Items = {};
};
JSONAPI_DECLARE(PolicyEvaluationList);

struct PolicyEvaluationListOptions : zve::ListOptions {};
JSONAPI_DECLARE(PolicyEvaluationListOptions);

class PolicyEvaluations {
 public:
  virtual ~PolicyEvaluations() = default;
  // GET "task-stages/%s/policy-evaluations" ("invalid value for task stage
  // ID"); options may be null.
  virtual errors::Result<PolicyEvaluationList> List(const context::Context& ctx, const std::string& taskStageID,
                                                    const PolicyEvaluationListOptions* options) = 0;
};

std::unique_ptr<zve::PolicyEvaluations> newPolicyEvaluations(const Client& c);

}  // namespace zve
