// Runs of workspaces: the run record with its nested records and
// statuses, the lists, the options and documents of the run service, and
// the service.
//
// Example:
//   zve::RunCreateOptions o{.Workspace = std::make_shared<zve::Workspace>(zve::Workspace{.ID = "ws-1"})};
//   auto run = client->Runs->Create(ctx, o);
//   if (!run.ok()) return run.error();
//   if (run->Status == zve::RunPlannedAndFinished) { ... }
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/apply.h"
#include "lib/zve/comment.h"
#include "lib/zve/configversions.h"
#include "lib/zve/cost_estimate.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/plan.h"
#include "lib/zve/policy_check.h"
#include "lib/zve/user.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/run_event.h"
#include "lib/zve/task_stage.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Described in workspace.h, which includes this file: a file that encodes or
// decodes these records includes workspace.h (or zve.h) as well.
struct Workspace;

// The status of a run. The service may send values beyond the ones named
// here; they are kept as they come.
struct RunStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunStatus);

inline const RunStatus RunApplied{"applied"};
inline const RunStatus RunApplyQueued{"apply_queued"};
inline const RunStatus RunApplying{"applying"};
inline const RunStatus RunCanceled{"canceled"};
inline const RunStatus RunConfirmed{"confirmed"};
inline const RunStatus RunCostEstimated{"cost_estimated"};
inline const RunStatus RunCostEstimating{"cost_estimating"};
inline const RunStatus RunDiscarded{"discarded"};
inline const RunStatus RunErrored{"errored"};
inline const RunStatus RunFetching{"fetching"};
inline const RunStatus RunFetchingCompleted{"fetching_completed"};
inline const RunStatus RunPending{"pending"};
inline const RunStatus RunPlanQueued{"plan_queued"};
inline const RunStatus RunPlanned{"planned"};
inline const RunStatus RunPlannedAndFinished{"planned_and_finished"};
inline const RunStatus RunPlannedAndSaved{"planned_and_saved"};
inline const RunStatus RunPlanning{"planning"};
inline const RunStatus RunPolicyChecked{"policy_checked"};
inline const RunStatus RunPolicyChecking{"policy_checking"};
inline const RunStatus RunPolicyOverride{"policy_override"};
inline const RunStatus RunPolicySoftFailed{"policy_soft_failed"};
inline const RunStatus RunPostApplyCompleted{"post_apply_completed"};
inline const RunStatus RunPostApplyRunning{"post_apply_running"};
inline const RunStatus RunPostPlanAwaitingDecision{"post_plan_awaiting_decision"};
inline const RunStatus RunPostPlanCompleted{"post_plan_completed"};
inline const RunStatus RunPostPlanRunning{"post_plan_running"};
inline const RunStatus RunPreApplyCompleted{"pre_apply_completed"};
inline const RunStatus RunPreApplyRunning{"pre_apply_running"};
inline const RunStatus RunPrePlanCompleted{"pre_plan_completed"};
inline const RunStatus RunPrePlanRunning{"pre_plan_running"};
inline const RunStatus RunQueuing{"queuing"};
inline const RunStatus RunQueuingApply{"queuing_apply"};

// Where a run came from, as the service names it.
struct RunSource : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunSource);

// A related resource to include in an answer, passed through as given.
struct RunIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunIncludeOpt);

struct RunActions {
  bool IsCancelable = false;
  bool IsConfirmable = false;
  bool IsDiscardable = false;
  bool IsForceCancelable = false;
};
JSONAPI_DECLARE(RunActions);

struct RunPermissions {
  bool CanApply = false;
  bool CanCancel = false;
  bool CanDiscard = false;
  bool CanForceCancel = false;
  bool CanForceExecute = false;
};
JSONAPI_DECLARE(RunPermissions);

// When the run reached each stage; the zero time for a stage the answer
// does not name.
struct RunStatusTimestamps {
  moment::Time AppliedAt = {};
  moment::Time ApplyingAt = {};
  moment::Time ApplyQueuedAt = {};
  moment::Time CanceledAt = {};
  moment::Time ConfirmedAt = {};
  moment::Time CostEstimatedAt = {};
  moment::Time CostEstimatingAt = {};
  moment::Time DiscardedAt = {};
  moment::Time ErroredAt = {};
  moment::Time FetchedAt = {};
  moment::Time FetchingAt = {};
  moment::Time ForceCanceledAt = {};
  moment::Time PlannedAndFinishedAt = {};
  moment::Time PlannedAndSavedAt = {};
  moment::Time PlannedAt = {};
  moment::Time PlanningAt = {};
  moment::Time PlanQueueableAt = {};
  moment::Time PlanQueuedAt = {};
  moment::Time PolicyCheckedAt = {};
  moment::Time PolicySoftFailedAt = {};
  moment::Time PostPlanCompletedAt = {};
  moment::Time PostPlanRunningAt = {};
  moment::Time PrePlanCompletedAt = {};
  moment::Time PrePlanRunningAt = {};
  moment::Time QueuingAt = {};
};
JSONAPI_DECLARE(RunStatusTimestamps);

// A run's variable as an answer gives it.
struct RunVariableAttr {
  std::string Key = {};
  std::string Value = {};
};
JSONAPI_DECLARE(RunVariableAttr);

// A variable of a create document, written as plain JSON.
struct RunVariable {
  std::string Key = {};
  std::string Value = {};
};
JSONAPI_DECLARE(RunVariable);

// Resource type "runs".
struct Run {
  std::string ID = {};
  std::shared_ptr<RunActions> Actions = {};
  bool AutoApply = false;
  std::optional<bool> AllowConfigGeneration = {};
  bool AllowEmptyApply = false;
  moment::Time CanceledAt = {};
  moment::Time CreatedAt = {};
  moment::Time ForceCancelAvailableAt = {};
  bool HasChanges = false;
  bool IsDestroy = false;
  std::vector<std::string> InvokeActionAddrs = {};
  std::string Message = {};
  std::shared_ptr<RunPermissions> Permissions = {};
  std::vector<std::string> PolicyPaths = {};
  int PositionInQueue = 0;
  bool PlanOnly = false;
  bool Refresh = false;
  bool RefreshOnly = false;
  std::vector<std::string> ReplaceAddrs = {};
  bool SavePlan = false;
  RunSource Source = {};
  RunStatus Status = {};
  std::shared_ptr<RunStatusTimestamps> StatusTimestamps = {};
  std::vector<std::string> TargetAddrs = {};
  std::string ZorvathVersion = {};
  std::string TriggerReason = {};
  std::vector<RunVariableAttr> Variables = {};
  std::shared_ptr<zve::Apply> Apply = {};
  std::shared_ptr<zve::ConfigurationVersion> ConfigurationVersion = {};
  std::shared_ptr<zve::CostEstimate> CostEstimate = {};
  std::shared_ptr<User> CreatedBy = {};
  std::shared_ptr<User> ConfirmedBy = {};
  std::shared_ptr<zve::Plan> Plan = {};
  std::vector<std::shared_ptr<PolicyCheck>> PolicyChecks = {};
  std::vector<std::shared_ptr<RunEvent>> RunEvents = {};
  std::vector<std::shared_ptr<TaskStage>> TaskStages = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
  std::vector<std::shared_ptr<Comment>> Comments = {};
};
JSONAPI_DECLARE(Run);

struct RunList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Run>> Items = {};
};
JSONAPI_DECLARE(RunList);

// Paged without totals.
struct OrganizationRunList {
  std::shared_ptr<zve::PaginationNextPrev> PaginationNextPrev = {};
  std::vector<std::shared_ptr<Run>> Items = {};
};
JSONAPI_DECLARE(OrganizationRunList);

// Every filter is one text, sent as given.
struct RunListOptions : zve::ListOptions {
  std::string User = {};
  std::string Commit = {};
  std::string Search = {};
  std::string Status = {};
  std::string Source = {};
  std::string Operation = {};
  std::vector<RunIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RunListOptions);

// Every filter is one text, sent as given: the client neither splits nor
// checks it.
struct RunListForOrganizationOptions : zve::ListOptions {
  std::string User = {};
  std::string Commit = {};
  std::string Basic = {};
  std::string Status = {};
  std::string Source = {};
  std::string Operation = {};
  std::string AgentPoolNames = {};
  std::string StatusGroup = {};
  std::string Timeframe = {};
  std::string WorkspaceNames = {};
  std::vector<RunIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RunListForOrganizationOptions);

struct RunReadOptions {
  std::vector<RunIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RunReadOptions);

// Every attribute is left out when absent; a list given empty is sent
// empty. Both relations are always written (null when absent).
struct RunCreateOptions {
  std::string Type = {};
  std::optional<bool> AllowConfigGeneration = {};
  std::optional<bool> AllowEmptyApply = {};
  std::optional<std::string> ZorvathVersion = {};
  std::optional<bool> PlanOnly = {};
  std::optional<bool> IsDestroy = {};
  std::optional<bool> Refresh = {};
  std::optional<bool> RefreshOnly = {};
  std::optional<bool> SavePlan = {};
  std::optional<std::string> Message = {};
  std::shared_ptr<zve::ConfigurationVersion> ConfigurationVersion = {};
  std::shared_ptr<zve::Workspace> Workspace = {};  // required
  std::optional<std::vector<std::string>> TargetAddrs = {};
  std::optional<std::vector<std::string>> ReplaceAddrs = {};
  std::optional<std::vector<std::string>> PolicyPaths = {};
  std::optional<bool> AutoApply = {};
  std::optional<std::vector<RunVariable>> Variables = {};
  std::optional<std::vector<std::string>> InvokeActionAddrs = {};
};
JSONAPI_DECLARE(RunCreateOptions);

// The documents of the commented actions, each sent as the plain JSON
// object {"comment": text}, the key left out when Comment is absent.
struct RunApplyOptions {
  std::optional<std::string> Comment = {};
};
JSONAPI_DECLARE(RunApplyOptions);
struct RunCancelOptions {
  std::optional<std::string> Comment = {};
};
JSONAPI_DECLARE(RunCancelOptions);
struct RunForceCancelOptions {
  std::optional<std::string> Comment = {};
};
JSONAPI_DECLARE(RunForceCancelOptions);
struct RunDiscardOptions {
  std::optional<std::string> Comment = {};
};
JSONAPI_DECLARE(RunDiscardOptions);

// Identifiers are checked first: "invalid value for run ID", "invalid value
// for workspace ID", "invalid value for organization".
class Runs {
 public:
  virtual ~Runs() = default;
  virtual errors::Error Apply(const context::Context& ctx, const std::string& runID,
                              const RunApplyOptions& options) = 0;
  virtual errors::Error Cancel(const context::Context& ctx, const std::string& runID,
                               const RunCancelOptions& options) = 0;
  // Failures before sending: "workspace is required"; "setting
  // zorvath-version is only valid when plan-only is set to true" (a
  // ZorvathVersion that is not empty without PlanOnly true).
  virtual errors::Result<Run> Create(const context::Context& ctx, const RunCreateOptions& options) = 0;
  virtual errors::Error Discard(const context::Context& ctx, const std::string& runID,
                                const RunDiscardOptions& options) = 0;
  virtual errors::Error ForceCancel(const context::Context& ctx, const std::string& runID,
                                    const RunForceCancelOptions& options) = 0;
  // Sent without a body.
  virtual errors::Error ForceExecute(const context::Context& ctx, const std::string& runID) = 0;
  // options may be null.
  virtual errors::Result<RunList> List(const context::Context& ctx, const std::string& workspaceID,
                                       const RunListOptions* options) = 0;
  // options may be null; the list is paged without totals.
  virtual errors::Result<OrganizationRunList> ListForOrganization(const context::Context& ctx,
                                                                  const std::string& organization,
                                                                  const RunListForOrganizationOptions* options) = 0;
  virtual errors::Result<Run> Read(const context::Context& ctx, const std::string& runID) = 0;
  // options may be null.
  virtual errors::Result<Run> ReadWithOptions(const context::Context& ctx, const std::string& runID,
                                              const RunReadOptions* options) = 0;
};

std::unique_ptr<zve::Runs> newRuns(const Client& c);

}  // namespace zve
