/*
 * Implements the deployment-group commands: two that act on a group (approve-all-plans, rerun) and
 * three that read (list, show, watch). Each Run registers its flags and gives Meta->Execute a
 * callback, which resolves the target from the flags and the command context, builds a view and
 * hands its reads or its action as closures to a shared shape function, whose result becomes the
 * exit code. Problems with the target travel as diagnostics beside the id, to be reported through
 * the view. The Meta factories at the end of each section create the commands and share the Meta
 * with them.
 */
#include "commands/deployment_group.h"

#include "commands/approve_all_plans.h"
#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/deployment_action.h"
#include "internal/format/list_views.h"
#include "internal/format/show_views.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// The two group flags every command here but list takes, in the order
// they are registered.
void groupFlags(commands::Meta& meta, std::string* id, const char* idUsage, std::string* name,
                const char* nameUsage) {
  // Registering only stores the pointers, so both strings must stay alive until the arguments are
  // parsed. Flag names are the same for all callers, and only the usage texts differ.
  meta.Flags.FlagSet.StringVar(id, "deployment-group-id", "", idUsage);
  meta.Flags.FlagSet.StringVar(name, "deployment-group-name", "", nameUsage);
}


}  // namespace

// Splits at each comma and keeps every piece as it stands: "a, b" gives "a" and " b", and "a,"
// gives "a" and an empty name. The rerun command sends these names unchanged, so trimming here
// would change what is asked of the service.
std::vector<std::string> splitDeploymentNames(const std::string& names) {
  std::vector<std::string> out;
  // Each piece is only a view into names, so it is copied into a string of its own before it
  // leaves the function.
  for (std::string_view name : strings::Split(names, ',')) out.emplace_back(name);
  return out;
}

// ---- approve-all-plans ----

std::string DeploymentGroupApproveAllPlans::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-group approve-all-plans <options>\n"
      "\n"
      "  Approve all plans for a deployment group.\n"
      "\n"
      "  Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with -organization-name, -project-name, and -stack-name must be provided.\n"
      "  If name args are used, the deployment group associated with the latest configuration for the specified stack will be targeted.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name      The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name           The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name             The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -deployment-group-name  The name of the deployment group to approve plans for within the latest configuration of the stack specified in -stack-name. \n"
      "                         Requires the args -organization-name, -project-name, and -stack-name to be provided.\n"
      "\n"
      " -deployment-group-id    The ID of the deployment group to approve plans for. Has precedence over -deployment-group-name.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentGroupApproveAllPlans::Synopsis() { return "Approve all plans for a deployment group."; }

// Approves through one service call for the whole group. The flags must be registered before
// Execute, which gets the raw arguments, and their values are read only inside the callback.
int DeploymentGroupApproveAllPlans::Run(std::vector<std::string> args) {
  // The callback refers to this local by reference, as it does to args. That holds because Execute
  // returns the exit code, so the callback's work is over before Run ends.
  DeploymentGroupApproveAllPlansCmdFlags flags;
  groupFlags(*Meta, &flags.deploymentGroupId, "The ID of the deployment group.", &flags.deploymentGroupName,
             "The name of the deployment group.");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-group approve-all-plans", args);
    // The result carries an id and diagnostics together. The diagnostics are not looked at here
    // but passed on below, so the id must not be taken as usable before they have been checked.
    Target t = deploymentGroupTarget(Meta->CommandContext, flags.deploymentGroupId, flags.deploymentGroupName);
    // The view is built even when the target has problems, because those are reported through it.
    auto v = format::NewDeploymentGroupApproveAllPlansView(ctx, view, files, flags.json, t.id);
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // Nothing is sent by naming the call here: the closure leaves it to the shape to make the
    // request after dealing with the diagnostics. It captures by reference and must not be kept
    // beyond this statement.
    return approveAllPlansShape(*view, *v, t.diags,
                                [&] { return client->ApproveAllPlansForDeploymentGroup(ctx, t.id); });
  });
}

// Inside Meta the plain name means this method, so the command class needs the commands:: prefix.
// shared_from_this requires that the Meta is already owned by a shared_ptr and throws
// std::bad_weak_ptr otherwise. The other factories follow the same pattern.
CommandResult Meta::DeploymentGroupApproveAllPlans() {
  return makeCommand<commands::DeploymentGroupApproveAllPlans>(shared_from_this());
}

// ---- list ----

std::string DeploymentGroupList::Help() {
  // The option texts are written by hand and not built from the registered flags, so a change to
  // the flags in Run has to be repeated here.
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-group list <options>\n"
      "\n"
      "   List the deployment groups of a configuration.\n"
      "\n"
      "   Either -configuration-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "   If name args are used, the latest configuration for the specified stack will be watched\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -configuration-id  The id of the configuration to list the deployment groups of. Has precedence over the latest configuration of the stack provided in named args.\n"
      "\n"
      " -json              Output results in JSON format instead of the default \n"
      "                    human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentGroupList::Synopsis() { return "List deployment groups of a stack configuration"; }

// Reads the configuration first, then builds a page function that combines this fixed part with a
// fresh page of groups on each call. The view decides which page to read and when, so the same
// function serves the start, a refresh and a page change.
int DeploymentGroupList::Run(std::vector<std::string> args) {
  DeploymentGroupListCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.configurationId, "configuration-id", "",
                                "The id of the configuration to list the deployment groups of (required).");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, kDisplayTypeUsage);
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-group list", args);
    Target t = configurationTarget(Meta->CommandContext, flags.configurationId);
    auto v = format::NewDeploymentGroupListView(ctx, view, files, flags.json, t.id);
    // Must come before List, which may start the live program: this is how a program or terminal
    // check set on the Meta reaches the view.
    useLiveSeams(*Meta, v.get());
    // The diagnostics are checked here and not left to the shape, because the reads just below
    // already need a valid id.
    if (diagsFailed(*v, t.diags)) return 1;
    std::shared_ptr<client::Client> client = Meta->ZVEClient;

    // The configuration and, for a failed one, its diagnostics summary are
    // read once; a refresh reads only the groups again.
    auto read = client->GetStackConfiguration(ctx, t.id);
    // Without the configuration there is nothing to head the list with, so this failure ends the
    // command, unlike a failed summary read further down.
    if (!read.ok()) return fetchFailed(*v, t.diags, "Failed to get stack configuration", read.error());
    std::shared_ptr<const client::Configuration> configuration = *read;
    // A null summary has two meanings, that none was needed or that its read failed. The flag
    // below tells them apart for the view.
    std::shared_ptr<const client::DiagnosticsSummary> summary;
    bool unavailable = false;
    // The pointer is tested before its status is read. A configuration in a good state costs no
    // second request.
    if (configuration != nullptr && configuration->Status.IsBad()) {
      auto s = client->GetStackConfigurationDiagnosticsSummary(ctx, t.id);
      if (s.ok()) {
        // The summary is moved to shared storage so that the page function and each config it
        // returns can point to the same object.
        summary = std::make_shared<const client::DiagnosticsSummary>(*s);
      } else {
        // A missing summary is not worth losing the list for: the error goes to the debug log, the
        // flag is set, and the groups are still read.
        logger->Debug("Failed to fetch stack configuration diagnostics summary", "configuration_id", t.id, "error",
                      s.error());
        unavailable = true;
      }
    }

    // The size depends on the output format and is fixed before the first read. It must stay the
    // same for all pages, as page 2 begins at item 21 only if page 1 held 20.
    const int pageSize = listPageSize(flags.json);
    // A capture list cannot name a member such as t.id directly, so the id gets a local of its own
    // that the page function can copy.
    const std::string id = t.id;
    format::PageFunc<format::DeploymentGroupListRenderConfig> page =
        [client, id, pageSize, configuration, summary,
         unavailable](const context::Context& ctx, int n) -> errors::Result<format::DeploymentGroupListRenderConfig> {
      // The context is the parameter, which hides the one of the callback, so each read follows
      // the context the view passes in. The page number n goes to the service as it is, and the
      // first page is 1.
      auto groups = client->ListDeploymentGroups(ctx, id, n, pageSize);
      // The error goes back untouched, and the view or the shape around it decides how it is
      // reported.
      if (!groups.ok()) return groups.error();
      // Only the groups are new in each result. The configuration's status and summary are those
      // from the start, so a status that changes while the list is open is not picked up by a
      // refresh.
      return format::DeploymentGroupListRenderConfig{.StackConfiguration = configuration,
                                                     .DeploymentGroups = *groups,
                                                     .ConfigurationDiagnosticsSummary = summary,
                                                     .ConfigurationDiagnosticsUnavailable = unavailable};
    };
    // The first argument is the view that reports problems, and the text introduces a failed
    // listing. List is wrapped in a closure so that the shape can deal with the diagnostics before
    // anything is listed.
    return fetchShape(*v, t.diags, "Failed to list deployment groups", [&] { return v->List(page); });
  });
}

CommandResult Meta::DeploymentGroupList() { return makeCommand<commands::DeploymentGroupList>(shared_from_this()); }

// ---- rerun ----

std::string DeploymentGroupRerun::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-group rerun <options>\n"
      "\n"
      "  Rerun deployments within a deployment group.\n"
      "\n"
      "  Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with the args -organization-name, -project-name, and -stack-name must be provided.\n"
      "  If name are used, the deployment group associated with the latest configuration for the specified stack will be targeted.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name      The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name           The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name             The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -deployment-group-name  The name of the deployment group to approve plans for within the latest configuration of the stack specified in -stack-name. \n"
      "                         Requires the args -organization-name, -project-name, and -stack-name to be provided.\n"
      "\n"
      " -deployment-group-id    The ID of the deployment group to rerun. Has precedence over -deployment-group-name.\n"
      "\n"
      " -deployment-names       A comma-separated list of deployment names to rerun within the deployment group (required).\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentGroupRerun::Synopsis() { return "Rerun deployments within a deployment group."; }

// Collects all problems with the input first, then leaves the order of progress message, request
// and outcome to actionShape.
int DeploymentGroupRerun::Run(std::vector<std::string> args) {
  DeploymentGroupRerunCmdFlags flags;
  groupFlags(*Meta, &flags.deploymentGroupId, "The ID of the deployment group to rerun.", &flags.deploymentGroupName,
             "The Name of the deployment group to rerun.");
  Meta->Flags.FlagSet.StringVar(
      &flags.deploymentNames, "deployment-names", "",
      "A comma-separated list of deployment names to rerun within the deployment group (required).");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-group rerun", args);
    Target t = deploymentGroupTarget(Meta->CommandContext, flags.deploymentGroupId, flags.deploymentGroupName);
    // A copy that can grow: a missing -deployment-names is added to whatever went wrong with the
    // target, so both can be reported in one go.
    diagnostics::Diagnostics diags = t.diags;
    if (flags.deploymentNames.empty()) {
      // Append hands back the extended list, so the result has to be assigned or the new error may
      // be lost.
      diags = diags.Append(diagnostics::Sourceless(
          diagnostics::Error, "Missing required flag `-deployment-names`",
          "Please provide the `-deployment-names` flag with a comma-separated list of deployment names to rerun "
          "within the deployment group."));
    }
    auto v = format::NewDeploymentGroupRerunView(ctx, view, files, flags.json, t.id);
    // The names are split once, and the request, the failure message and the success message all
    // use this list, so what is reported matches what was sent. With the flag missing the split
    // still runs, but diags already holds an error by then.
    const std::vector<std::string> names = splitDeploymentNames(flags.deploymentNames);
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // Each step is a closure over locals of this callback, so the shape has to finish with them
    // before it returns. The failure step receives the error text and adds the names to it, and
    // diags includes the error appended above.
    return actionShape(*view, {
                                  .diags = [&] { return v->Diags(diags); },
                                  .inProgress = [&] { return v->RerunInProgress(); },
                                  .call = [&] { return client->RerunDeploymentGroup(ctx, t.id, names); },
                                  .failure = [&](const std::string& e) { return v->RerunFailure(e, names); },
                                  .success = [&] { return v->RerunSuccess(names); },
                              });
  });
}

CommandResult Meta::DeploymentGroupRerun() { return makeCommand<commands::DeploymentGroupRerun>(shared_from_this()); }

// ---- show ----

std::string DeploymentGroupShow::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-group show <options>\n"
      "\n"
      "   Show the details of a single deployment group, including its deployment runs.\n"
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
      " -deployment-group-name  The name of the deployment group to show within the latest configuration of the stack specified in -stack-name.\n"
      "                         Requires the args -organization-name, -project-name, and -stack-name to be provided.\n"
      "\n"
      " -deployment-group-id    The ID of the deployment group to show. Has precedence over -deployment-group-name.\n"
      "\n"
      " -json                   Output results in JSON format instead of the default \n"
      "                         human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentGroupShow::Synopsis() { return "Show details of a deployment group"; }

// Gives the view two readers, one for the group and one for a page of its runs, and lets it call
// them. Text and JSON output thus share the same requests and differ only in the view.
int DeploymentGroupShow::Run(std::vector<std::string> args) {
  DeploymentGroupShowCmdFlags flags;
  groupFlags(*Meta, &flags.deploymentGroupId, "The id of the deployment group to show.", &flags.deploymentGroupName,
             "The name of the deployment group to show.");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, kDisplayTypeUsage);
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-group show", args);
    Target t = deploymentGroupTarget(Meta->CommandContext, flags.deploymentGroupId, flags.deploymentGroupName);
    // This view gets no id, unlike those of the acting commands and the list: it learns about the
    // group from the reader below.
    auto v = format::NewDeploymentGroupShowView(ctx, view, files, flags.json);
    useShowClock<format::humanDeploymentGroupShowView>(*Meta, v.get());
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // The id is read when the view calls this, not here, so defining it is harmless even when the
    // target has problems. The capture by reference ties it to this callback.
    format::ItemFunc<client::DeploymentGroup> group = [&] { return client->GetStackDeploymentGroup(ctx, t.id); };
    // The runs come 100 a page in either view.
    format::ChildPageFunc<client::DeploymentRunCollection> runs = [&](const std::string& groupId, int n) {
      // The group id is supplied by the view and not taken from t.id, and n is the page it wants,
      // so the view can go on asking for pages until it has all the runs it needs.
      return client->ListDeploymentRuns(ctx, groupId, n, kGroupRunsPageSize);
    };
    // Show runs inside the closure, so the diagnostics can stop the command before either reader
    // is called.
    return listShape(*v, t.diags, "Failed to show deployment group", [&] { return v->Show(group, runs); });
  });
}

CommandResult Meta::DeploymentGroupShow() { return makeCommand<commands::DeploymentGroupShow>(shared_from_this()); }

// ---- watch ----

std::string DeploymentGroupWatch::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-group watch <options>\n"
      "\n"
      "  Watch the progress of a deployment group. This command will display the current\n"
      "  status of the deployment group, including it's deployment runs.\n"
      "\n"
      "  Either -deployment-group-id must be provided, or -deployment-group-name in conjunction with -organization-name, -project-name, and -stack-name must be provided.\n"
      "  If name args are used, the deployment group associated with the latest configuration for the specified stack will be targeted.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name      The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name           The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name             The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -deployment-group-name  The name of the deployment group to approve plans for within the latest configuration of the stack specified in -stack-name. \n"
      "                         Requires the args -organization-name, -project-name, and -stack-name to be provided.\n"
      "\n"
      " -deployment-group-id    The ID of the deployment group to watch. Has precedence over -deployment-group-name.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentGroupWatch::Synopsis() { return "Watch the progress of a deployment group"; }

// Follows one group until the view ends. There is no json flag here, so the view is created
// without a choice of format.
int DeploymentGroupWatch::Run(std::vector<std::string> args) {
  DeploymentGroupWatchCmdFlags flags;
  groupFlags(*Meta, &flags.deploymentGroupId, "The id of the deployment group to watch", &flags.deploymentGroupName,
             "The name of the deployment group to watch");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-group watch", args);
    Target t = deploymentGroupTarget(Meta->CommandContext, flags.deploymentGroupId, flags.deploymentGroupName);
    auto v = format::NewDeploymentGroupWatchView(view, files, ctx);
    // Has to happen before Watch, which takes its program and terminal check from the view.
    useLiveSeams(*Meta, v.get());
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    const std::string id = t.id;
    // Every refresh reads the group again, then the shown page of its runs;
    // each failure is written here before the view ends with it.
    format::PageFunc<format::DeploymentGroupWatchRenderConfig> page =
        [client, id, view](const context::Context& ctx, int n) -> errors::Result<format::DeploymentGroupWatchRenderConfig> {
      // The group comes first because the read of the runs takes its id from this reply.
      auto group = client->GetStackDeploymentGroup(ctx, id);
      // Returning the error ends the watch; no further refresh is tried. With a service error
      // "boom" this writes "Error fetching deployment group: boom" and the runs are not asked for.
      if (readFailed(*view, group, "Error fetching deployment group: %v")) return group.error();
      auto runs = client->ListDeploymentRuns(ctx, (*group)->Id, n, kWatchPageSize);
      // The newline at the end of this format leaves an empty line after the message, which the
      // format for the group lacks. The tests compare this output exactly.
      if (readFailed(*view, runs, "Error fetching deployment runs: %v\n")) return runs.error();
      // Both parts come from the same refresh, so a frame does not show a new group status beside
      // runs from an earlier read.
      return format::DeploymentGroupWatchRenderConfig{.DeploymentGroup = *group, .DeploymentRuns = *runs};
    };
    // Watch gets the diagnostics itself, so a bad target is handled there before the page function
    // is used. An error it returns is written under this text, which is why a failed read shows up
    // a second time after its own line.
    return watchShape(*view, v->Watch(t.diags, page), "Error watching deployment group: %v");
  });
}

CommandResult Meta::DeploymentGroupWatch() { return makeCommand<commands::DeploymentGroupWatch>(shared_from_this()); }

}  // namespace commands
