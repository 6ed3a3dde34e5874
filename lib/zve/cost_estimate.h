// The cost estimate of a run: the estimate record with its status times,
// and the CostEstimates service, which reads an estimate and its output.
//
// Example:
//   auto out = client->CostEstimates->Logs(ctx, run->CostEstimate->ID);   // waits while queued
//   if (!out.ok()) return out.error();
//   auto text = io::ReadAll(**out);
#pragma once

#include <memory>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// The status of an estimate. The client tests "queued": the output is not
// there yet. Every other value is kept as it comes.
struct CostEstimateStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(CostEstimateStatus);

inline const CostEstimateStatus CostEstimateQueued{"queued"};

// When the estimate reached each status, with the offset the service gave.
struct CostEstimateStatusTimestamps {
  moment::Time CanceledAt = {};
  moment::Time ErroredAt = {};
  moment::Time FinishedAt = {};
  moment::Time PendingAt = {};
  moment::Time QueuedAt = {};
  moment::Time SkippedDueToTargetingAt = {};
};
JSONAPI_DECLARE(CostEstimateStatusTimestamps);

// Resource type "cost-estimates". The costs are texts as the service
// formats them ("12.34"); the client does no arithmetic on them.
struct CostEstimate {
  std::string ID = {};
  std::string DeltaMonthlyCost = {};
  std::string ErrorMessage = {};
  int MatchedResourcesCount = 0;
  std::string PriorMonthlyCost = {};
  std::string ProposedMonthlyCost = {};
  int ResourcesCount = 0;
  CostEstimateStatus Status = {};
  std::shared_ptr<CostEstimateStatusTimestamps> StatusTimestamps = {};
  int UnmatchedResourcesCount = 0;
};
JSONAPI_DECLARE(CostEstimate);

// An estimate is addressed by its ID ("invalid value for cost estimate ID").
class CostEstimates {
 public:
  virtual ~CostEstimates() = default;
  // Reads the estimate every second while it is "queued" (on the client's
  // clock, with no bound but ctx: its error), then GETs its output whole
  // into memory: the reader gives those bytes.
  virtual errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx,
                                                           const std::string& costEstimateID) = 0;
  virtual errors::Result<CostEstimate> Read(const context::Context& ctx, const std::string& costEstimateID) = 0;
};

std::unique_ptr<zve::CostEstimates> newCostEstimates(const Client& c);

}  // namespace zve
