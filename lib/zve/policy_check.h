// Policy checks of a run: the check record with its result, the options
// of the list, and the PolicyChecks service, which also reads a check's
// output once the check has run and overrides a soft failure.
//
// Example:
//   auto out = client->PolicyChecks->Logs(ctx, "polchk-1");   // waits while queued or pending
//   if (!out.ok()) return out.error();
//   auto text = io::ReadAll(**out);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/json/json.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Described in run.h, which includes this file; a caller that reads the
// related run includes run.h.
struct Run;

// The client tests "queued" and "pending": the output is not ready yet.
struct PolicyStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicyStatus);

struct PolicyScope : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicyScope);

struct PolicyCheckIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicyCheckIncludeOpt);

struct PolicyActions {
  bool IsOverridable = false;
};
JSONAPI_DECLARE(PolicyActions);

struct PolicyPermissions {
  bool CanOverride = false;
};
JSONAPI_DECLARE(PolicyPermissions);

struct PolicyResult {
  int AdvisoryFailed = 0;
  int Duration = 0;
  int HardFailed = 0;
  int Passed = 0;
  bool Result = false;
  int SoftFailed = 0;
  int TotalFailed = 0;
  json::Value Pellix = {};  // any JSON value, as decoded
};
JSONAPI_DECLARE(PolicyResult);

struct PolicyStatusTimestamps {
  moment::Time ErroredAt = {};
  moment::Time HardFailedAt = {};
  moment::Time PassedAt = {};
  moment::Time QueuedAt = {};
  moment::Time SoftFailedAt = {};
};
JSONAPI_DECLARE(PolicyStatusTimestamps);

// Resource type "policy-checks"; the optional parts are null when absent.
struct PolicyCheck {
  std::string ID = {};
  std::shared_ptr<PolicyActions> Actions = {};
  std::shared_ptr<PolicyPermissions> Permissions = {};
  std::shared_ptr<PolicyResult> Result = {};
  PolicyScope Scope = {};
  PolicyStatus Status = {};
  std::shared_ptr<PolicyStatusTimestamps> StatusTimestamps = {};
  std::shared_ptr<zve::Run> Run = {};
};
JSONAPI_DECLARE(PolicyCheck);

struct PolicyCheckList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<PolicyCheck>> Items = {};
};
JSONAPI_DECLARE(PolicyCheckList);

struct PolicyCheckListOptions : zve::ListOptions {
  std::vector<PolicyCheckIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(PolicyCheckListOptions);

// Checks are addressed by their ID ("invalid value for policy check ID"),
// the list by its run's ("invalid value for run ID").
class PolicyChecks {
 public:
  virtual ~PolicyChecks() = default;
  // options may be null.
  virtual errors::Result<PolicyCheckList> List(const context::Context& ctx, const std::string& runID,
                                               const PolicyCheckListOptions* options) = 0;
  // Reads the check every 500 ms while it is "queued" or "pending" (on the
  // client's clock, until ctx ends: its error), then GETs its output whole
  // into memory: the reader gives those bytes.
  virtual errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx,
                                                           const std::string& policyCheckID) = 0;
  // POSTs the action without a body.
  virtual errors::Result<PolicyCheck> Override(const context::Context& ctx, const std::string& policyCheckID) = 0;
  virtual errors::Result<PolicyCheck> Read(const context::Context& ctx, const std::string& policyCheckID) = 0;
};

std::unique_ptr<zve::PolicyChecks> newPolicyChecks(const Client& c);

}  // namespace zve
