/*
 * Turns the two calls of the PolicySetOutcomes service into GET requests through the shared op
 * builder and tells the JSON:API codec how the answers map onto the records. A list request draws
 * its query from two places: the optional paging options, which the builder encodes, and the
 * filter map, which is spelled out by hand because the caller's keys become part of the parameter
 * names. No state is kept between calls beyond the reference to the client.
 */
#include "lib/zve/policy_set_outcome.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadPolicyEvaluationID = errors::New("invalid value for policy evaluation ID");
const errors::Error kBadPolicySetOutcomeID = errors::New("invalid value for policy set outcome ID");

// One parameter per non-empty part of each filter.
url::Values filterParams(const PolicySetOutcomeListOptions* options) {
  // Null options and an empty map both give no parameters. The entry "0" with Status "failed" and
  // no EnforcementLevel gives just filter[0][status]=failed.
  url::Values q;
  if (options == nullptr) return q;
  for (const auto& [key, f] : options->Filter) {
    if (!f.Status.empty()) q.Set("filter[" + key + "][status]", f.Status);
    if (!f.EnforcementLevel.empty()) q.Set("filter[" + key + "][enforcement_level]", f.EnforcementLevel);
  }
  return q;
}

class policySetOutcome : public zve::PolicySetOutcomes {
 public:
  explicit policySetOutcome(const Client& c) : client(c) {}

  errors::Result<PolicySetOutcomeList> List(const context::Context& ctx, const std::string& policyEvaluationID,
                                            const PolicySetOutcomeListOptions* options) override {
    // The paging pointer is null when options is null or holds no ListOptions; options is tested
    // first so that a null is not dereferenced. Otherwise it points into the caller's struct,
    // which outlives the send in this same statement.
    return op(client, ctx, "GET", "policy-evaluations/%s/policy-set-outcomes")
        .queryEscapedID(policyEvaluationID, kBadPolicyEvaluationID)
        .options(options != nullptr && options->ListOptions ? &*options->ListOptions : nullptr)
        .extra(filterParams(options))
        .send<PolicySetOutcomeList>();
  }
  errors::Result<PolicySetOutcome> Read(const context::Context& ctx, const std::string& policySetOutcomeID) override {
    return op(client, ctx, "GET", "policy-set-outcomes/%s")
        .id(policySetOutcomeID, kBadPolicySetOutcomeID)
        .send<PolicySetOutcome>();
  }

  // Held by reference, so the client must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::PolicySetOutcomes> newPolicySetOutcomes(const Client& c) {
  return std::make_unique<policySetOutcome>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(OutcomeOutput, "zve.OutcomeOutput", JSONAPI_FIELD(Print, .jsonapi = "attr,print"));

JSONAPI_RECORD_OUT_OF_LINE(Outcome, "zve.Outcome", JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement_level"),
    JSONAPI_FIELD(Query, .jsonapi = "attr,query"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(PolicyName, .jsonapi = "attr,policy_name"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Output, .jsonapi = "attr,output,omitempty"));

// Hyphens and underscores are mixed among these keys, so a new key must be copied exactly and not
// inferred from its neighbours. Outcomes is an attribute because its entries are plain nested
// objects without an ID, while PolicyEvaluation is a resource of its own.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetOutcome, "zve.PolicySetOutcome",
    JSONAPI_FIELD(ID, .jsonapi = "primary,policy-set-outcomes"),
    JSONAPI_FIELD(Outcomes, .jsonapi = "attr,outcomes"),
    JSONAPI_FIELD(Error, .jsonapi = "attr,error"),
    JSONAPI_FIELD(Overridable, .jsonapi = "attr,overridable"),
    JSONAPI_FIELD(PolicySetName, .jsonapi = "attr,policy-set-name"),
    JSONAPI_FIELD(PolicySetDescription, .jsonapi = "attr,policy-set-description"),
    JSONAPI_FIELD(ResultCount, .jsonapi = "attr,result_count"),
    JSONAPI_FIELD(PolicyEvaluation, .jsonapi = "relation,policy-evaluation"));

JSONAPI_RECORD_OUT_OF_LINE(PolicySetOutcomeList, "zve.PolicySetOutcomeList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

}  // namespace zve
