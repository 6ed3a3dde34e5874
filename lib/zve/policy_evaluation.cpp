/*
 * Fetches the policy evaluations of one task stage and describes how the records involved map to
 * their wire names. A List call turns the client, the stage ID and the options into a single GET
 * request, and the answer is decoded into a PolicyEvaluationList through the descriptions in the
 * second half. The service keeps nothing between calls except its reference to the client.
 */
#include "lib/zve/policy_evaluation.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {


class policyEvaluation : public zve::PolicyEvaluations {
 public:
  explicit policyEvaluation(const Client& c) : client(c) {}

  errors::Result<PolicyEvaluationList> List(const context::Context& ctx, const std::string& taskStageID,
                                            const PolicyEvaluationListOptions* options) override {
    // The stage ID fills the placeholder, so "ts-1" gives "task-stages/ts-1/policy-evaluations";
    // kBadTaskStageID is the error for an ID that is refused.
    return op(client, ctx, "GET", "task-stages/%s/policy-evaluations")
        .id(taskStageID, kBadTaskStageID)
        .options(options)
        .send<PolicyEvaluationList>();
  }

  // Borrowed, not owned: the Client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::PolicyEvaluations> newPolicyEvaluations(const Client& c) {
  return std::make_unique<policyEvaluation>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(PolicyEvaluationStatus);

JSONAPI_RECORD_OUT_OF_LINE(PolicyEvaluationStatusTimestamps, "zve.PolicyEvaluationStatusTimestamps",
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(RunningAt, .jsonapi = "attr,running-at,rfc3339"),
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,rfc3339"),
    JSONAPI_FIELD(FailedAt, .jsonapi = "attr,failed-at,rfc3339"),
    JSONAPI_FIELD(PassedAt, .jsonapi = "attr,passed-at,rfc3339"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyResultCount, "zve.PolicyResultCount",
    JSONAPI_FIELD(AdvisoryFailed, .jsonapi = "attr,advisory-failed"),
    JSONAPI_FIELD(MandatoryFailed, .jsonapi = "attr,mandatory-failed"),
    JSONAPI_FIELD(Passed, .jsonapi = "attr,passed"),
    JSONAPI_FIELD(Errored, .jsonapi = "attr,errored"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyAttachable, "zve.PolicyAttachable", JSONAPI_FIELD(ID, .jsonapi = "attr,id"),
    JSONAPI_FIELD(Type, .jsonapi = "attr,type"));

// The field name and the wire key differ for TaskStage: it is filled from the relation
// "policy-attachable", so renaming either side to match the other would break the mapping.
JSONAPI_RECORD_OUT_OF_LINE(PolicyEvaluation, "zve.PolicyEvaluation",
    JSONAPI_FIELD(ID, .jsonapi = "primary,policy-evaluations"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(PolicyKind, .jsonapi = "attr,policy-kind"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(ResultCount, .jsonapi = "attr,result-count"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(TaskStage, .jsonapi = "relation,policy-attachable"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyEvaluationList, "zve.PolicyEvaluationList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// Adds no parameters of its own; whatever reaches the query comes from the ListOptions base.
JSONAPI_RECORD_OUT_OF_LINE(PolicyEvaluationListOptions, "zve.PolicyEvaluationListOptions", JSONAPI_BASE(ListOptions));

}  // namespace zve
