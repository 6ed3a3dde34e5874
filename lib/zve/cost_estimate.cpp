/*
 * Reads a cost estimate and its output over HTTP, and describes the estimate's records to the
 * JSON:API codec. Logs is built on Read: it hands a callback that fetches the current status to a
 * shared polling helper, which gets the output once the status is no longer queued. The service
 * holds no state but a reference to the client.
 */
#include "lib/zve/cost_estimate.h"

#include <chrono>

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

using namespace std::chrono_literals;

const errors::Error kBadCostEstimateID = errors::New("invalid value for cost estimate ID");

class costEstimates : public zve::CostEstimates {
 public:
  explicit costEstimates(const Client& c) : client(c) {}

  errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx,
                                                   const std::string& costEstimateID) override {
    // Captures the arguments by reference, so it must not outlive this call. A failed Read comes
    // back as the status error.
    auto status = [&]() -> errors::Result<std::string> {
      auto ce = Read(ctx, costEstimateID);
      if (!ce.ok()) return ce.error();
      return ce->Status.value;
    };
    // The braces list the statuses that mean "keep waiting". Any other status, "errored" for
    // instance, ends the wait. Logs has no ID check of its own and relies on the one in Read.
    return detail::outputWhenReady(client, ctx, status, {CostEstimateQueued.value}, 1s, "cost-estimates/%s/output",
                                   costEstimateID);
  }
  errors::Result<CostEstimate> Read(const context::Context& ctx, const std::string& costEstimateID) override {
    return op(client, ctx, "GET", "cost-estimates/%s").id(costEstimateID, kBadCostEstimateID).send<CostEstimate>();
  }

  // Not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::CostEstimates> newCostEstimates(const Client& c) { return std::make_unique<costEstimates>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(CostEstimateStatus);

JSONAPI_RECORD_OUT_OF_LINE(CostEstimateStatusTimestamps, "zve.CostEstimateStatusTimestamps",
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,rfc3339"),
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(FinishedAt, .jsonapi = "attr,finished-at,rfc3339"),
    JSONAPI_FIELD(PendingAt, .jsonapi = "attr,pending-at,rfc3339"),
    JSONAPI_FIELD(QueuedAt, .jsonapi = "attr,queued-at,rfc3339"),
    JSONAPI_FIELD(SkippedDueToTargetingAt, .jsonapi = "attr,skipped-due-to-targeting-at,rfc3339"));

// The cost fields are strings here too, so no decimal is rounded through a floating-point type.
JSONAPI_RECORD_OUT_OF_LINE(CostEstimate, "zve.CostEstimate", JSONAPI_FIELD(ID, .jsonapi = "primary,cost-estimates"),
    JSONAPI_FIELD(DeltaMonthlyCost, .jsonapi = "attr,delta-monthly-cost"),
    JSONAPI_FIELD(ErrorMessage, .jsonapi = "attr,error-message"),
    JSONAPI_FIELD(MatchedResourcesCount, .jsonapi = "attr,matched-resources-count"),
    JSONAPI_FIELD(PriorMonthlyCost, .jsonapi = "attr,prior-monthly-cost"),
    JSONAPI_FIELD(ProposedMonthlyCost, .jsonapi = "attr,proposed-monthly-cost"),
    JSONAPI_FIELD(ResourcesCount, .jsonapi = "attr,resources-count"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(UnmatchedResourcesCount, .jsonapi = "attr,unmatched-resources-count"));

}  // namespace zve
