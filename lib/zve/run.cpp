/*
 * Turns calls on runs into HTTP requests and describes how the run records map to JSON:API
 * documents, plain JSON bodies and query strings. Each request is a chain on op: verb and path
 * first, then an id or a check, then options, and last a send that yields an error or a decoded
 * result. The actions that take a comment share one helper, detail::commentAction, while the other
 * calls build their own chain. The field descriptions at the end supply the wire names for the
 * option and result types that those chains carry. The only shared state is a reference to the
 * client.
 */
#include "lib/zve/run.h"
#include "lib/zve/check_errors.h"
#include "lib/zve/workspace.h"

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Returned by the check in Create. An unset PlanOnly counts as false, so leaving it out triggers
// this error just as an explicit false does.
const errors::Error kVersionNeedsPlanOnly =
    errors::New("setting zorvath-version is only valid when plan-only is set to true");

// The body of every commented action.
struct actionComment {
  // Empty by default, and omitempty then keeps the key out of the body.
  std::optional<std::string> Comment = {};
};
// Uses a json tag, not a jsonapi one, so the comment is a top-level key, as in {"comment":"looks
// good"}, with no data or attributes wrapper.
JSONAPI_RECORD(actionComment, "zve.actionComment", JSONAPI_FIELD(Comment, .json = "comment,omitempty"));

// Lives in the unnamed namespace, so other source files can obtain it only through newRuns, as a
// zve::Runs. It keeps nothing between calls except the client reference.
class runs : public zve::Runs {
 public:
  // Binds a reference and makes no copy, so the client must outlive this object.
  explicit runs(const Client& c) : client(c) {}

  // Only the Comment is taken from the options. With runID "run-1" the path becomes
  // runs/run-1/actions/apply. No target is passed for a response, so the caller gets just an
  // error.
  errors::Error Apply(const context::Context& ctx, const std::string& runID, const RunApplyOptions& options) override {
    return detail::commentAction(client, ctx, "runs/%s/actions/apply", runID, kBadRunID, options.Comment);
  }
  errors::Error Cancel(const context::Context& ctx, const std::string& runID,
                       const RunCancelOptions& options) override {
    return detail::commentAction(client, ctx, "runs/%s/actions/cancel", runID, kBadRunID, options.Comment);
  }
  // Both rules in the check concern the options as given by the caller. The lambda captures by
  // reference and options is passed by address, which works because the whole chain ends within
  // this one statement.
  errors::Result<Run> Create(const context::Context& ctx, const RunCreateOptions& options) override {
    return op(client, ctx, "POST", "runs")
        .check([&]() -> errors::Error {
          // Tested first, so a request that breaks both rules reports the missing workspace.
          if (options.Workspace == nullptr) return kWorkspaceRequired;
          // An unset or empty version skips this rule. For example, version "1.2.3" with PlanOnly
          // unset gives value_or(false) == false and is rejected, the same version with PlanOnly
          // true passes, and version "" passes whatever PlanOnly holds.
          if (options.ZorvathVersion && !options.ZorvathVersion->empty() && !options.PlanOnly.value_or(false)) {
            return kVersionNeedsPlanOnly;
          }
          // A null error means that the options passed the check.
          return nullptr;
        })
        .options(&options)
        .send<Run>();
  }
  errors::Error Discard(const context::Context& ctx, const std::string& runID,
                        const RunDiscardOptions& options) override {
    return detail::commentAction(client, ctx, "runs/%s/actions/discard", runID, kBadRunID, options.Comment);
  }
  errors::Error ForceCancel(const context::Context& ctx, const std::string& runID,
                            const RunForceCancelOptions& options) override {
    return detail::commentAction(client, ctx, "runs/%s/actions/force-cancel", runID, kBadRunID, options.Comment);
  }
  // Takes no options and so has no comment to send, which is why it builds its own chain instead
  // of going through commentAction.
  errors::Error ForceExecute(const context::Context& ctx, const std::string& runID) override {
    return op(client, ctx, "POST", "runs/%s/actions/force-execute").id(runID, kBadRunID).send();
  }
  // The path is scoped by workspace, so the id is paired with kBadWorkspaceID rather than the run
  // error used elsewhere. The options become the query string through the url tags of
  // RunListOptions.
  errors::Result<RunList> List(const context::Context& ctx, const std::string& workspaceID,
                               const RunListOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/runs").id(workspaceID, kBadWorkspaceID).options(options).send<RunList>();
  }
  // The organization argument fills the %s slot like an id, but with its own error. The result
  // type differs from that of List: it carries PaginationNextPrev in place of Pagination.
  errors::Result<OrganizationRunList> ListForOrganization(const context::Context& ctx, const std::string& organization,
                                                          const RunListForOrganizationOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/runs")
        .id(organization, kBadOrganization)
        .options(options)
        .send<OrganizationRunList>();
  }
  // Forwards with null options, so both read calls share one request path and null must stay a
  // valid value for ReadWithOptions.
  errors::Result<Run> Read(const context::Context& ctx, const std::string& runID) override {
    return ReadWithOptions(ctx, runID, nullptr);
  }
  errors::Result<Run> ReadWithOptions(const context::Context& ctx, const std::string& runID,
                                      const RunReadOptions* options) override {
    return op(client, ctx, "GET", "runs/%s").id(runID, kBadRunID).options(options).send<Run>();
  }

  // Not owned. Every request made by this object goes through it.
  const Client& client;
};

}  // namespace

namespace detail {

// Posts a comment body to an action path. The path must hold one %s for the id, and badID is the
// error tied to that id, so callers can reuse this for other kinds of resource. It sits outside
// the unnamed namespace so that other source files can link to it. The into argument is the target
// handed to sendTo.
errors::Error commentAction(const Client& c, const context::Context& ctx, std::string_view path, const std::string& id,
                            const errors::Error& badID, const std::optional<std::string>& comment, Model into) {
  // Copies the optional into a local that lives until the function returns, so the pointer given
  // to options below stays valid through sendTo.
  const actionComment body{comment};
  return op(c, ctx, "POST", path).id(id, badID).options(&body).sendTo(std::move(into));
}

}  // namespace detail

// The caller owns the returned object, but not the client behind it, which must stay alive as long
// as the object is used.
std::unique_ptr<zve::Runs> newRuns(const Client& c) { return std::make_unique<runs>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// This and the next two types are registered as text rather than as records, so they have no field
// list.
JSONAPI_TEXT_OUT_OF_LINE(RunStatus);

JSONAPI_TEXT_OUT_OF_LINE(RunSource);

JSONAPI_TEXT_OUT_OF_LINE(RunIncludeOpt);

// Nested in Run under the attribute "actions". The keys are hyphenated wire names, so renaming a
// C++ member must leave its string unchanged.
JSONAPI_RECORD_OUT_OF_LINE(RunActions, "zve.RunActions", JSONAPI_FIELD(IsCancelable, .jsonapi = "attr,is-cancelable"),
    JSONAPI_FIELD(IsConfirmable, .jsonapi = "attr,is-confirmable"),
    JSONAPI_FIELD(IsDiscardable, .jsonapi = "attr,is-discardable"),
    JSONAPI_FIELD(IsForceCancelable, .jsonapi = "attr,is-force-cancelable"));

// Nested in Run under the attribute "permissions". These flags say what can be done by permission,
// while RunActions describes the run itself, so the two sets are separate and their keys start
// with can- and is-.
JSONAPI_RECORD_OUT_OF_LINE(RunPermissions, "zve.RunPermissions", JSONAPI_FIELD(CanApply, .jsonapi = "attr,can-apply"),
    JSONAPI_FIELD(CanCancel, .jsonapi = "attr,can-cancel"),
    JSONAPI_FIELD(CanDiscard, .jsonapi = "attr,can-discard"),
    JSONAPI_FIELD(CanForceCancel, .jsonapi = "attr,can-force-cancel"),
    JSONAPI_FIELD(CanForceExecute, .jsonapi = "attr,can-force-execute"));

// Every time here is tagged rfc3339, whereas the times directly on Run are tagged iso8601. The key
// canceled-at occurs in both records, so take care to keep the right format when moving or copying
// a line.
JSONAPI_RECORD_OUT_OF_LINE(RunStatusTimestamps, "zve.RunStatusTimestamps",
    JSONAPI_FIELD(AppliedAt, .jsonapi = "attr,applied-at,rfc3339"),
    JSONAPI_FIELD(ApplyingAt, .jsonapi = "attr,applying-at,rfc3339"),
    JSONAPI_FIELD(ApplyQueuedAt, .jsonapi = "attr,apply-queued-at,rfc3339"),
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,rfc3339"),
    JSONAPI_FIELD(ConfirmedAt, .jsonapi = "attr,confirmed-at,rfc3339"),
    JSONAPI_FIELD(CostEstimatedAt, .jsonapi = "attr,cost-estimated-at,rfc3339"),
    JSONAPI_FIELD(CostEstimatingAt, .jsonapi = "attr,cost-estimating-at,rfc3339"),
    JSONAPI_FIELD(DiscardedAt, .jsonapi = "attr,discarded-at,rfc3339"),
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(FetchedAt, .jsonapi = "attr,fetched-at,rfc3339"),
    JSONAPI_FIELD(FetchingAt, .jsonapi = "attr,fetching-at,rfc3339"),
    JSONAPI_FIELD(ForceCanceledAt, .jsonapi = "attr,force-canceled-at,rfc3339"),
    JSONAPI_FIELD(PlannedAndFinishedAt, .jsonapi = "attr,planned-and-finished-at,rfc3339"),
    JSONAPI_FIELD(PlannedAndSavedAt, .jsonapi = "attr,planned-and-saved-at,rfc3339"),
    JSONAPI_FIELD(PlannedAt, .jsonapi = "attr,planned-at,rfc3339"),
    JSONAPI_FIELD(PlanningAt, .jsonapi = "attr,planning-at,rfc3339"),
    JSONAPI_FIELD(PlanQueueableAt, .jsonapi = "attr,plan-queueable-at,rfc3339"),
    JSONAPI_FIELD(PlanQueuedAt, .jsonapi = "attr,plan-queued-at,rfc3339"),
    JSONAPI_FIELD(PolicyCheckedAt, .jsonapi = "attr,policy-checked-at,rfc3339"),
    JSONAPI_FIELD(PolicySoftFailedAt, .jsonapi = "attr,policy-soft-failed-at,rfc3339"),
    JSONAPI_FIELD(PostPlanCompletedAt, .jsonapi = "attr,post-plan-completed-at,rfc3339"),
    JSONAPI_FIELD(PostPlanRunningAt, .jsonapi = "attr,post-plan-running-at,rfc3339"),
    JSONAPI_FIELD(PrePlanCompletedAt, .jsonapi = "attr,pre-plan-completed-at,rfc3339"),
    JSONAPI_FIELD(PrePlanRunningAt, .jsonapi = "attr,pre-plan-running-at,rfc3339"),
    JSONAPI_FIELD(QueuingAt, .jsonapi = "attr,queuing-at,rfc3339"));

// Has the same two keys as RunVariable below, but with jsonapi attribute tags instead of json
// ones. The two descriptions are not interchangeable.
JSONAPI_RECORD_OUT_OF_LINE(RunVariableAttr, "zve.RunVariableAttr", JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value"));

JSONAPI_RECORD_OUT_OF_LINE(RunVariable, "zve.RunVariable", JSONAPI_FIELD(Key, .json = "key"), JSONAPI_FIELD(Value, .json = "value"));

// The primary tag gives the resource type "runs" and marks ID as its identifier. Fields tagged
// attr belong to the resource's attributes and those tagged relation to its relationships, so
// moving a field between the two changes where it is looked up. The omitempty marks matter only
// when a Run is written out.
JSONAPI_RECORD_OUT_OF_LINE(Run, "zve.Run", JSONAPI_FIELD(ID, .jsonapi = "primary,runs"),
    JSONAPI_FIELD(Actions, .jsonapi = "attr,actions"),
    JSONAPI_FIELD(AutoApply, .jsonapi = "attr,auto-apply,omitempty"),
    JSONAPI_FIELD(AllowConfigGeneration, .jsonapi = "attr,allow-config-generation,omitempty"),
    JSONAPI_FIELD(AllowEmptyApply, .jsonapi = "attr,allow-empty-apply"),
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,iso8601"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(ForceCancelAvailableAt, .jsonapi = "attr,force-cancel-available-at,iso8601"),
    JSONAPI_FIELD(HasChanges, .jsonapi = "attr,has-changes"),
    JSONAPI_FIELD(IsDestroy, .jsonapi = "attr,is-destroy"),
    JSONAPI_FIELD(InvokeActionAddrs, .jsonapi = "attr,invoke-action-addrs,omitempty"),
    JSONAPI_FIELD(Message, .jsonapi = "attr,message"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(PolicyPaths, .jsonapi = "attr,policy-paths,omitempty"),
    JSONAPI_FIELD(PositionInQueue, .jsonapi = "attr,position-in-queue"),
    JSONAPI_FIELD(PlanOnly, .jsonapi = "attr,plan-only"), JSONAPI_FIELD(Refresh, .jsonapi = "attr,refresh"),
    JSONAPI_FIELD(RefreshOnly, .jsonapi = "attr,refresh-only"),
    JSONAPI_FIELD(ReplaceAddrs, .jsonapi = "attr,replace-addrs,omitempty"),
    JSONAPI_FIELD(SavePlan, .jsonapi = "attr,save-plan,omitempty"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(TargetAddrs, .jsonapi = "attr,target-addrs,omitempty"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version"),
    JSONAPI_FIELD(TriggerReason, .jsonapi = "attr,trigger-reason"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables"), JSONAPI_FIELD(Apply, .jsonapi = "relation,apply"),
    JSONAPI_FIELD(ConfigurationVersion, .jsonapi = "relation,configuration-version"),
    JSONAPI_FIELD(CostEstimate, .jsonapi = "relation,cost-estimate"),
    JSONAPI_FIELD(CreatedBy, .jsonapi = "relation,created-by"),
    JSONAPI_FIELD(ConfirmedBy, .jsonapi = "relation,confirmed-by"),
    JSONAPI_FIELD(Plan, .jsonapi = "relation,plan"),
    JSONAPI_FIELD(PolicyChecks, .jsonapi = "relation,policy-checks"),
    JSONAPI_FIELD(RunEvents, .jsonapi = "relation,run-events"),
    JSONAPI_FIELD(TaskStages, .jsonapi = "relation,task-stages,omitempty"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"),
    JSONAPI_FIELD(Comments, .jsonapi = "relation,comments"));

// Neither field has a wire key, unlike the attributes of Run.
JSONAPI_RECORD_OUT_OF_LINE(RunList, "zve.RunList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationRunList, "zve.OrganizationRunList", JSONAPI_FIELD(PaginationNextPrev),
    JSONAPI_FIELD(Items));

// JSONAPI_BASE brings in the fields of ListOptions next to those listed here. The member Search
// maps to search[basic], so Search "abc" asks for search[basic]=abc, and unset filters are left
// out of the query.
JSONAPI_RECORD_OUT_OF_LINE(RunListOptions, "zve.RunListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(User, .url = "search[user],omitempty"),
    JSONAPI_FIELD(Commit, .url = "search[commit],omitempty"),
    JSONAPI_FIELD(Search, .url = "search[basic],omitempty"),
    JSONAPI_FIELD(Status, .url = "filter[status],omitempty"),
    JSONAPI_FIELD(Source, .url = "filter[source],omitempty"),
    JSONAPI_FIELD(Operation, .url = "filter[operation],omitempty"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Here the member for search[basic] is called Basic, not Search as in RunListOptions. The extra
// filters use underscores in their keys, such as filter[agent_pool_names], unlike the hyphens of
// the JSON:API attributes.
JSONAPI_RECORD_OUT_OF_LINE(RunListForOrganizationOptions, "zve.RunListForOrganizationOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(User, .url = "search[user],omitempty"),
    JSONAPI_FIELD(Commit, .url = "search[commit],omitempty"),
    JSONAPI_FIELD(Basic, .url = "search[basic],omitempty"),
    JSONAPI_FIELD(Status, .url = "filter[status],omitempty"),
    JSONAPI_FIELD(Source, .url = "filter[source],omitempty"),
    JSONAPI_FIELD(Operation, .url = "filter[operation],omitempty"),
    JSONAPI_FIELD(AgentPoolNames, .url = "filter[agent_pool_names],omitempty"),
    JSONAPI_FIELD(StatusGroup, .url = "filter[status_group],omitempty"),
    JSONAPI_FIELD(Timeframe, .url = "filter[timeframe],omitempty"),
    JSONAPI_FIELD(WorkspaceNames, .url = "filter[workspace_names],omitempty"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RunReadOptions, "zve.RunReadOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Shares the resource type "runs" with Run. The attributes carry omitempty, so options left unset
// are not sent. The two relations lack it; of these, Create insists on Workspace alone, so
// ConfigurationVersion may be null.
JSONAPI_RECORD_OUT_OF_LINE(RunCreateOptions, "zve.RunCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,runs"),
    JSONAPI_FIELD(AllowConfigGeneration, .jsonapi = "attr,allow-config-generation,omitempty"),
    JSONAPI_FIELD(AllowEmptyApply, .jsonapi = "attr,allow-empty-apply,omitempty"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version,omitempty"),
    JSONAPI_FIELD(PlanOnly, .jsonapi = "attr,plan-only,omitempty"),
    JSONAPI_FIELD(IsDestroy, .jsonapi = "attr,is-destroy,omitempty"),
    JSONAPI_FIELD(Refresh, .jsonapi = "attr,refresh,omitempty"),
    JSONAPI_FIELD(RefreshOnly, .jsonapi = "attr,refresh-only,omitempty"),
    JSONAPI_FIELD(SavePlan, .jsonapi = "attr,save-plan,omitempty"),
    JSONAPI_FIELD(Message, .jsonapi = "attr,message,omitempty"),
    JSONAPI_FIELD(ConfigurationVersion, .jsonapi = "relation,configuration-version"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"),
    JSONAPI_FIELD(TargetAddrs, .jsonapi = "attr,target-addrs,omitempty"),
    JSONAPI_FIELD(ReplaceAddrs, .jsonapi = "attr,replace-addrs,omitempty"),
    JSONAPI_FIELD(PolicyPaths, .jsonapi = "attr,policy-paths,omitempty"),
    JSONAPI_FIELD(AutoApply, .jsonapi = "attr,auto-apply,omitempty"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables,omitempty"),
    JSONAPI_FIELD(InvokeActionAddrs, .jsonapi = "attr,invoke-action-addrs,omitempty"));

// Apply passes on just the Comment, through actionComment, so a field added here also needs a
// place in that body and in commentAction.
JSONAPI_RECORD_OUT_OF_LINE(RunApplyOptions, "zve.RunApplyOptions", JSONAPI_FIELD(Comment, .json = "comment,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RunCancelOptions, "zve.RunCancelOptions", JSONAPI_FIELD(Comment, .json = "comment,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RunForceCancelOptions, "zve.RunForceCancelOptions",
    JSONAPI_FIELD(Comment, .json = "comment,omitempty"));

// Keep the key equal to the one in actionComment, which carries this comment when Discard is
// called.
JSONAPI_RECORD_OUT_OF_LINE(RunDiscardOptions, "zve.RunDiscardOptions", JSONAPI_FIELD(Comment, .json = "comment,omitempty"));

}  // namespace zve
