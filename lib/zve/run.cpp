#include "lib/zve/run.h"

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadRunID = errors::New("invalid value for run ID");
const errors::Error kBadWorkspaceID = errors::New("invalid value for workspace ID");
const errors::Error kBadOrganization = errors::New("invalid value for organization");
const errors::Error kWorkspaceRequired = errors::New("workspace is required");
const errors::Error kVersionNeedsPlanOnly =
    errors::New("setting zorvath-version is only valid when plan-only is set to true");

// The body of every commented action.
struct actionComment {
  std::optional<std::string> Comment = {};
};
JSONAPI_RECORD(actionComment, "zve.actionComment", JSONAPI_FIELD(Comment, .json = "comment,omitempty"));

class runs : public zve::Runs {
 public:
  explicit runs(const Client& c) : client(c) {}

  errors::Error Apply(const context::Context& ctx, const std::string& runID, const RunApplyOptions& options) override {
    return detail::commentAction(client, ctx, "runs/%s/actions/apply", runID, kBadRunID, options.Comment);
  }
  errors::Error Cancel(const context::Context& ctx, const std::string& runID,
                       const RunCancelOptions& options) override {
    return detail::commentAction(client, ctx, "runs/%s/actions/cancel", runID, kBadRunID, options.Comment);
  }
  errors::Result<Run> Create(const context::Context& ctx, const RunCreateOptions& options) override {
    return op(client, ctx, "POST", "runs")
        .check([&]() -> errors::Error {
          if (options.Workspace == nullptr) return kWorkspaceRequired;
          if (options.ZorvathVersion && !options.ZorvathVersion->empty() && !options.PlanOnly.value_or(false)) {
            return kVersionNeedsPlanOnly;
          }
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
  errors::Error ForceExecute(const context::Context& ctx, const std::string& runID) override {
    return op(client, ctx, "POST", "runs/%s/actions/force-execute").id(runID, kBadRunID).send();
  }
  errors::Result<RunList> List(const context::Context& ctx, const std::string& workspaceID,
                               const RunListOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/runs").id(workspaceID, kBadWorkspaceID).options(options).send<RunList>();
  }
  errors::Result<OrganizationRunList> ListForOrganization(const context::Context& ctx, const std::string& organization,
                                                          const RunListForOrganizationOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/runs")
        .id(organization, kBadOrganization)
        .options(options)
        .send<OrganizationRunList>();
  }
  errors::Result<Run> Read(const context::Context& ctx, const std::string& runID) override {
    return ReadWithOptions(ctx, runID, nullptr);
  }
  errors::Result<Run> ReadWithOptions(const context::Context& ctx, const std::string& runID,
                                      const RunReadOptions* options) override {
    return op(client, ctx, "GET", "runs/%s").id(runID, kBadRunID).options(options).send<Run>();
  }

  const Client& client;
};

}  // namespace

namespace detail {

errors::Error commentAction(const Client& c, const context::Context& ctx, std::string_view path, const std::string& id,
                            const errors::Error& badID, const std::optional<std::string>& comment) {
  const actionComment body{comment};
  return op(c, ctx, "POST", path).id(id, badID).options(&body).send();
}

}  // namespace detail

std::unique_ptr<zve::Runs> newRuns(const Client& c) { return std::make_unique<runs>(c); }

}  // namespace zve
