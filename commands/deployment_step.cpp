/*
 * Serves two commands on a single deployment step: one prints a named artifact as raw text, the
 * other shows the step itself. Both bind flags, enter Meta->Execute, collect input errors as
 * diagnostics and stop with 1 before the client is used if there are any. Otherwise the view gets
 * a function that does the read, and an error coming back from Show is reported with a prefix for
 * the command. The artifact name is checked here against a fixed list, which also supplies the
 * wording of the error messages.
 */
#include "commands/deployment_step.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/show_views.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// The artifacts a step can have, in the order messages list them.
constexpr std::array<std::string_view, 4> kArtifactNames = {"plan-description", "apply-description",
                                                            "plan-debug-log", "apply-debug-log"};

// The separator goes in only once something has been written, so there is none at either end:
// "plan-description, apply-description, plan-debug-log, apply-debug-log". This relies on the first
// name not being empty.
std::string joinedArtifactNames() {
  std::string out;
  for (auto name : kArtifactNames) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace

// The artifact names are spelled out here with their descriptions, apart from kArtifactNames. A
// new artifact needs both places changed, and the array's size as well.
std::string DeploymentStepArtifacts::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-step artifacts <options>\n"
      "\n"
      "   Retrieve the raw artifact data for a deployment step. The data is returned\n"
      "   verbatim, without parsing or filtering. This is useful for debugging advanced\n"
      "   scenarios where diagnostics and outputs lack full context.\n"
      "\n"
      "Options:\n"
      "\n"
      " -deployment-step-id  The ID of the deployment step. (required)\n"
      "\n"
      " -artifact-name       The artifact type to retrieve. (required)\n"
      "                    One of:\n"
      "                      plan-description   Plan details\n"
      "                      apply-description  Apply details (outputs + resource changes)\n"
      "                      plan-debug-log     Plan execution logs\n"
      "                      apply-debug-log    Apply execution logs\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentStepArtifacts::Synopsis() { return "Retrieve raw artifact data for a deployment step"; }

// Checks both flags before giving up, so that one run of the command can report everything wrong
// with its input.
int DeploymentStepArtifacts::Run(std::vector<std::string> args) {
  DeploymentStepArtifactsCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.stepId, "deployment-step-id", "", "The ID of the deployment step (required).");
  Meta->Flags.FlagSet.StringVar(&flags.artifactName, "artifact-name", "",
                                "The artifact type to retrieve (required).");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-step artifacts", args);
    auto v = format::NewDeploymentStepArtifactsView(view, files, ctx);
    Target t = singleIdTarget(flags.stepId, "-deployment-step-id",
                              "Please provide the `-deployment-step-id` flag with the ID of the deployment step.");
    // Starts from the id's diagnostics and adds to them. With neither flag given, the list holds
    // the missing id and the missing artifact name together.
    diagnostics::Diagnostics diags = t.diags;
    // Refers into flags, which outlives this callback's work, so the reader below can use it
    // without a copy.
    const std::string& name = flags.artifactName;
    // Tested before the list lookup because "" is the default for an absent flag; otherwise a
    // forgotten flag would be reported as an invalid empty name.
    if (name.empty()) {
      diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Missing required flag `-artifact-name`",
                                                    "Please provide the `-artifact-name` flag. Valid values are: %s.",
                                                    joinedArtifactNames()));
    } else if (std::find(kArtifactNames.begin(), kArtifactNames.end(), name) == kArtifactNames.end()) {
      // Reached for any non-empty name without an exact match. The comparison is case-sensitive
      // and trims nothing, so "Plan-Description" is rejected although "plan-description" is
      // accepted.
      diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Invalid `-artifact-name` value",
                                                    "`%s` is not a valid artifact name. Valid values are: %s.", name,
                                                    joinedArtifactNames()));
    }
    if (diagsFailed(*v, diags)) return 1;
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    errors::Error err = v->Show([&]() -> errors::Result<std::string> {
      auto text = client->GetDeploymentStepArtifacts(ctx, t.id, name);
      // The local variable text does not hide the namespace here, since C++ ignores variables when
      // it looks up a name before "::".
      if (!text.ok()) return text::Errorf("failed to fetch deployment step artifact: %w", text.error());
      return text;
    });
    // False stands where other commands pass their JSON flag; this command has none, so its
    // failures are always reported as for plain output.
    if (!err.ok()) return showFailure(*view, false, err, "Error retrieving deployment step artifact: ");
    return 0;
  });
}

CommandResult Meta::DeploymentStepArtifacts() {
  // Qualified with commands:: because the bare name would find this Meta member function instead
  // of the command class.
  return makeCommand<commands::DeploymentStepArtifacts>(shared_from_this());
}

std::string DeploymentStepShow::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] deployment-step show <options>\n"
      "\n"
      "   Show the details of a single deployment step, including its deployment steps.\n"
      "\n"
      "Options:\n"
      "\n"
      " -deployment-step-id      The ID of the deployment step to show. (required)\n"
      "\n"
      " -json                   Output results in JSON format instead of the default\n"
      "                         human-readable text format.\n",
      kGlobalOptionsHelp,
  });
}

std::string DeploymentStepShow::Synopsis() { return "Show details of a deployment step"; }

// Makes a single read for the step and, unlike showing a run, passes no second reader for child
// items.
int DeploymentStepShow::Run(std::vector<std::string> args) {
  DeploymentStepShowCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.deploymentStepId, "deployment-step-id", "",
                                "The ID of the deployment step to show (required).");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false,
                              "The display type of the command output. If set to true, the output will be in JSON "
                              "format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "deployment-step show", args);
    auto v = format::NewDeploymentStepShowView(ctx, view, files, flags.json);
    Target t = singleIdTarget(flags.deploymentStepId, "-deployment-step-id",
                              "Please provide the `-deployment-step-id` flag with the ID of the deployment step you "
                              "want to show.");
    if (diagsFailed(*v, t.diags)) return 1;
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // The client is called only when the view invokes this function. It captures by reference, so
    // Show must be done with it before returning.
    errors::Error err = v->Show([&]() -> errors::Result<std::shared_ptr<const client::DeploymentStep>> {
      auto step = client->GetDeploymentStep(ctx, t.id);
      if (!step.ok()) return text::Errorf("failed to fetch deployment step: %w", step.error());
      return step;
    });
    // Passes the JSON flag on so that the failure can match the format the user asked for.
    if (!err.ok()) return showFailure(*view, flags.json, err, "Error showing deployment step: ");
    return 0;
  });
}

CommandResult Meta::DeploymentStepShow() { return makeCommand<commands::DeploymentStepShow>(shared_from_this()); }

}  // namespace commands
