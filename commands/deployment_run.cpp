/*
 * Runs each deployment-run subcommand through the same sequence: flags are bound to a local
 * struct, a callback goes to Meta->Execute, and the callback builds a view, resolves the target
 * id, uses the API client and returns the exit code. Problems with the target travel as
 * diagnostics to the view or shared helper that reports them. Listing and watching give the view a
 * page function it can call again to refresh, showing gives it separate readers for the run and
 * its steps, and approving and cancelling give a helper the one call to make. The Meta members
 * build the command objects, which share that Meta with its flag set and client.
 */
#include "commands/deployment_run.h"

#include <string_view>

#include "commands/approve_all_plans.h"
#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/deployment_action.h"
#include "internal/format/list_views.h"
#include "internal/format/show_views.h"
#include "platform/stdio/stdio.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// Written with the leading dash because it is used in messages; the flag set registers the same
// name without it. A rename has to reach this constant, the sentence in missingRunId, the help
// texts and each registration.
const char kRunIdFlag[] = "-deployment-run-id";

// "Please provide the `-deployment-run-id` flag with the ID of the
// deployment run you want to VERB."
std::string missingRunId(std::string_view verb) {
  // The verb is converted to std::string first because a string literal and a string_view cannot
  // be joined with +. "cancel" gives a sentence ending in "you want to cancel.".
  return "Please provide the `-deployment-run-id` flag with the ID of the deployment run you want to " +
         std::string(verb) + ".";
}

}  // namespace

// ---- approve-all-plans ----

std::string DeploymentRunApproveAllPlans::Help() {
  // The command's own text comes first and the shared global options last, so a change to those
  // options shows up in every help text built this way.
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-run approve-all-plans <options>\n"
      "\n"
      "  Approve all plans for a deployment run.\n"
      "\n"
      "Options:\n"
      "\n"
      " -deployment-run-id  The ID of the deployment run (required).\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentRunApproveAllPlans::Synopsis() { return "Approve all plans for a deployment run."; }

// Flags are registered before Execute because it is what receives args; their values are there
// only once the callback runs. The flag set keeps pointers into the local struct, so the struct
// has to outlive the Execute call, and the callback captures it by reference.
int DeploymentRunApproveAllPlans::Run(std::vector<std::string> args) {
  DeploymentRunApproveAllPlansCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.deploymentRunId, "deployment-run-id", "",
                                "The ID of the deployment run (required).");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-run approve-all-plans", args);
    auto v = format::NewDeploymentRunApproveAllPlansView(ctx, view, files, flags.json, flags.deploymentRunId);
    // An empty id is the missing-flag case, as "" is the registered default. The outcome is
    // carried in t.diags rather than returned at once, so the helper below can report it through
    // this command's view.
    Target t = singleIdTarget(flags.deploymentRunId, kRunIdFlag, missingRunId("approve"));
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // The request is wrapped in a lambda so that the helper decides whether and when it is sent.
    // Its captures are references to locals of this callback, so it must not be kept after the
    // helper returns.
    return approveAllPlansShape(*view, *v, t.diags,
                                [&] { return client->ApproveAllPlansForDeploymentRun(ctx, t.id); });
  });
}

CommandResult Meta::DeploymentRunApproveAllPlans() {
  // The commands:: qualifier is needed: inside a Meta member the bare name finds this member
  // function, not the class. shared_from_this lets the command share ownership of this Meta, and
  // requires that a shared_ptr already owns it.
  return makeCommand<commands::DeploymentRunApproveAllPlans>(shared_from_this());
}

// ---- cancel ----

std::string DeploymentRunCancel::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-run cancel <options>\n"
      "\n"
      "  Cancel a deployment run in progress.\n"
      "\n"
      "Options:\n"
      "\n"
      " -deployment-run-id  The ID of the deployment run to watch (required).\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentRunCancel::Synopsis() { return "Cancel a deployment run in progress."; }

// Follows the same path as approving, but supplies its own view calls for each stage of the action
// instead of using the approve-all helper.
int DeploymentRunCancel::Run(std::vector<std::string> args) {
  DeploymentRunCancelCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.deploymentRunId, "deployment-run-id", "",
                                "The ID of the deployment run to cancel (required).");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-run cancel", args);
    auto v = format::NewDeploymentRunsCancelView(ctx, view, files, flags.json, flags.deploymentRunId);
    Target t = singleIdTarget(flags.deploymentRunId, kRunIdFlag, missingRunId("cancel"));
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // A failed in-progress line (only a JSON encoding failure) is written as
    // in every action.
    return actionShape(*view, {
                                  .diags = [&] { return v->Diags(t.diags); },
                                  .inProgress = [&] { return v->CancelInProgress(); },
                                  .call = [&] { return client->CancelDeploymentRun(ctx, t.id); },
                                  .failure = [&](const std::string& e) { return v->CancelFailure(e); },
                                  .success = [&] { return v->CancelSuccess(); },
                              });
  });
}

CommandResult Meta::DeploymentRunCancel() { return makeCommand<commands::DeploymentRunCancel>(shared_from_this()); }

// ---- list ----

std::string DeploymentRunList::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-run list <options>\n"
      "\n"
      "   List the deployment runs of a deployment group. This command will display\n"
      "   the ids of each deployment run, as well as their timestamps.\n"
      "\n"
      "   Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with -organization-name, -project-name, and -stack-name must be provided.\n"
      "   If name args are used, the deployment group associated with the latest configuration for the specified stack will be targeted.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name      The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name           The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name             The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -deployment-group-name  The name of the deployment group to list the deployment runs of within the latest configuration of the stack specified in -stack-name. \n"
      "                         Requires the args -organization-name, -project-name, and -stack-name to be provided.\n"
      "\n"
      " -deployment-group-id    The id of the deployment group to list the deployment runs of. Has precedence over -deployment-group-name.\n"
      "\n"
      " -json                   Output results in JSON format instead of the default \n"
      "                         human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentRunList::Synopsis() { return "List deployment runs of a deployment group"; }

// Resolves the group, reads it once, then leaves paging to the view. Exit code 1 is returned
// directly for a bad target; later failures go through the fetch helpers with a heading that tells
// which read failed.
int DeploymentRunList::Run(std::vector<std::string> args) {
  DeploymentRunListCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.deploymentGroupId, "deployment-group-id", "",
                                "The id of the deployment group to list the deployment runs of.");
  Meta->Flags.FlagSet.StringVar(&flags.deploymentGroupName, "deployment-group-name", "",
                                "The name of the deployment group to list the deployment runs of");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, kDisplayTypeUsage);
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-run list", args);
    auto v = format::NewDeploymentRunsListView(ctx, view, files, flags.json);
    // Applied before List so that the view is set up by the time it starts; v keeps ownership and
    // only a raw pointer is passed.
    useLiveSeams(*Meta, v.get());
    // Both flags are passed on and the choice between them is made in the helper; the help text
    // promises that the id wins. CommandContext goes along because a group name means something
    // only within an organization, project and stack.
    Target t = deploymentGroupTarget(Meta->CommandContext, flags.deploymentGroupId, flags.deploymentGroupName);
    if (diagsFailed(*v, t.diags)) return 1;
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // The group is read once; a refresh reads only its runs again.
    auto read = client->GetStackDeploymentGroup(ctx, t.id);
    if (!read.ok()) return fetchFailed(*v, t.diags, "Failed to get deployment group", read.error());
    std::shared_ptr<const client::DeploymentGroup> group = *read;
    // Computed once, so that each page is requested with the same size. A size that changed
    // between calls would shift which runs page n stands for.
    const int pageSize = listPageSize(flags.json);
    // Client, group and page size are captured by value, so the function does not depend on this
    // callback's locals however often the view calls it. The ctx parameter hides the outer one on
    // purpose of scope: each request runs under the context the view passes in.
    format::PageFunc<format::DeploymentRunListRenderConfig> page =
        [client, group, pageSize](const context::Context& ctx, int n) -> errors::Result<format::DeploymentRunListRenderConfig> {
      auto runs = client->ListDeploymentRuns(ctx, group->Id, n, pageSize);
      if (!runs.ok()) return runs.error();
      // Pairs the newly read runs with the group from the first read, so a later refresh can show
      // new runs beside group details that are as old as the start of the command.
      return format::DeploymentRunListRenderConfig{.DeploymentGroup = group, .DeploymentRuns = *runs};
    };
    return fetchShape(*v, t.diags, "Failed to list deployment runs", [&] { return v->List(page); });
  });
}

CommandResult Meta::DeploymentRunList() { return makeCommand<commands::DeploymentRunList>(shared_from_this()); }

// ---- show ----

std::string DeploymentRunShow::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-run show <options>\n"
      "\n"
      "   Show the details of a single deployment run, including its deployment steps.\n"
      "\n"
      "Options:\n"
      "\n"
      " -deployment-run-id      The ID of the deployment run to show. (required)\n"
      "\n"
      " -json                   Output results in JSON format instead of the default\n"
      "                         human-readable text format.\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentRunShow::Synopsis() { return "Show details of a deployment run"; }

// Gives the view two readers instead of finished data, so the view controls when the run and each
// page of its steps are fetched.
int DeploymentRunShow::Run(std::vector<std::string> args) {
  DeploymentRunShowCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.deploymentRunId, "deployment-run-id", "",
                                "The ID of the deployment run to show (required).");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, kDisplayTypeUsage);
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-run show", args);
    auto v = format::NewDeploymentRunShowView(ctx, view, files, flags.json);
    // Called for either output format, with the human view's type as the template argument, and
    // before Show so that it is in effect when rendering begins.
    useShowClock<format::humanDeploymentRunShowView>(*Meta, v.get());
    Target t = singleIdTarget(flags.deploymentRunId, kRunIdFlag, missingRunId("show"));
    if (diagsFailed(*v, t.diags)) return 1;
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // Captures by reference, which holds because Show is called, and finished, while client, ctx
    // and t are still in scope. A view that stored this reader for later would need captures by
    // value, as in the watch command.
    format::ItemFunc<client::DeploymentRun> run =
        [&]() -> errors::Result<std::shared_ptr<const client::DeploymentRun>> {
      auto r = client->GetDeploymentRun(ctx, t.id);
      if (!r.ok()) return text::Errorf("failed to fetch deployment run: %w", r.error());
      return r;
    };
    // The run id comes from the view rather than from t.id, and n is the page wanted. The separate
    // error text tells a failed steps read from a failed run read.
    format::ChildPageFunc<client::DeploymentStepCollection> steps =
        [&](const std::string& runId, int n) -> errors::Result<std::shared_ptr<const client::DeploymentStepCollection>> {
      auto s = client->ListDeploymentSteps(ctx, runId, n);
      if (!s.ok()) return text::Errorf("failed to fetch deployment steps: %w", s.error());
      return s;
    };
    errors::Error err = v->Show(run, steps);
    // The prefix ends in a space because the reader's own message follows it, as in "Error showing
    // deployment run: failed to fetch deployment steps: ...".
    if (!err.ok()) return showFailure(*view, flags.json, err, "Error showing deployment run: ");
    return 0;
  });
}

CommandResult Meta::DeploymentRunShow() { return makeCommand<commands::DeploymentRunShow>(shared_from_this()); }

// ---- watch ----

std::string DeploymentRunWatch::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-run watch <options>\n"
      "\n"
      "  Watch the progress of a deployment run in real-time.\n"
      "\n"
      "Options:\n"
      "\n"
      " -deployment-run-id  The ID of the deployment run to watch (required).\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentRunWatch::Synopsis() { return "Watch the progress of a deployment run"; }

// Has no JSON flag: this command only drives the live view. The target is checked first, since a
// run that cannot be identified must not start polling.
int DeploymentRunWatch::Run(std::vector<std::string> args) {
  DeploymentRunWatchCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.deploymentRunId, "deployment-run-id", "",
                                "The ID of the deployment run to watch (required).");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-run watch", args);
    auto v = format::NewDeploymentRunsWatchView(view, files, ctx);
    useLiveSeams(*Meta, v.get());
    Target t = singleIdTarget(flags.deploymentRunId, kRunIdFlag, missingRunId("watch"));
    if (t.diags.HasErrors()) {
      // The view renders the diagnostic and does not start; its failure
      // text is not written.
      (void)v->Watch(t.diags, nullptr);
      return 1;
    }
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // Chosen once, before the live view starts, and held by shared_ptr, so the page function keeps
    // a valid writer even if the ProcessStderr member is replaced meanwhile.
    std::shared_ptr<io::Writer> processStderr = ProcessStderr != nullptr ? ProcessStderr : stdio::Stderr();
    // A copy of the id for the page function, which then needs nothing from t.
    const std::string id = t.id;
    // Every refresh makes three reads: the run, its group, then the shown
    // page of its steps; each failure is written here before the view ends
    // with it.
    format::PageFunc<format::DeploymentRunWatchRenderConfig> page =
        [client, id, view, processStderr](const context::Context& ctx, int n) -> errors::Result<format::DeploymentRunWatchRenderConfig> {
      // The run has to be read first because it supplies the group id for the next read. Any
      // failure returns at once, so a failed run read means that neither the group nor the steps
      // are requested in that refresh.
      auto run = client->GetDeploymentRun(ctx, id);
      if (readFailed(*view, run, "Error fetching deployment run: %v")) return run.error();
      auto group = client->GetStackDeploymentGroup(ctx, (*run)->DeploymentGroupId);
      // Written out by hand instead of through readFailed because this failure goes to two places,
      // the process's standard error and the view.
      if (!group.ok()) {
        (void)processStderr->Write(text::Sprintf("Error fetching deployment group: %v\n", group.error()));
        view->Error("Error fetching deployment group: %v", group.error());
        return group.error();
      }
      auto steps = client->ListDeploymentSteps(ctx, id, n);
      if (readFailed(*view, steps, "Error fetching deployment steps: %v\n")) return steps.error();
      // Built only when all three reads succeeded, so the view never gets a mix of fresh and
      // missing parts.
      return format::DeploymentRunWatchRenderConfig{
          .DeploymentGroup = *group, .DeploymentRun = *run, .DeploymentSteps = *steps};
    };
    // A fetch failure that ended the live view comes back from it, so the
    // command ends with 1 as the other watches do.
    return watchShape(*view, v->Watch({}, page), "Error watching deployment run: %v");
  });
}

CommandResult Meta::DeploymentRunWatch() { return makeCommand<commands::DeploymentRunWatch>(shared_from_this()); }

}  // namespace commands
