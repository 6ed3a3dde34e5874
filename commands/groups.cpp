/*
 * Prints help for four command groups that do no work of their own, and creates the commands
 * behind them. Each Meta factory passes its own shared pointer into a new command. Running that
 * command goes through groupCommand::Run, which hands Meta->Execute a callback that writes the
 * derived class's Help() to the view. The help texts join a local subcommand list with shared
 * option blocks through helpText.
 */
#include "commands/groups.h"

#include "commands/help.h"

namespace commands {

int groupCommand::Run(std::vector<std::string> args) {
  // The callback holds args by reference and a bare this, so it has to finish before Run returns.
  return Meta->Execute(args, [this, &args](context::Context, qvlog::LoggerPtr logger,
                                           std::shared_ptr<format::View> view, std::shared_ptr<configs::Files>) {
    // With key_ "deployment-run" the message reads "Executing `zorvath stacks deployment-run`";
    // the arguments travel as a separate field.
    logger->Trace("Executing `zorvath stacks " + std::string(key_) + "`", "args", args);
    view->Output(Help());
    return 1;
  });
}

std::string Configuration::Help() {
  // helpText cuts the leading newline, so the output starts at "Usage:". The newline that closes
  // the list is inside the joined text and survives as the blank line before "Global Options:".
  return helpText({
    "\n"
    "Usage: zorvath stacks [global options] configuration <subcommand>\n"
    "\n"
    "Subcommands:\n"
    "  list                List configurations associated with the given stack.\n"
    "  upload              Upload the stack configuration in the current working directory.\n"
    "  fetch               Fetch the latest stack configuration from the VCS source.\n"
    "  watch               Watch the progress of a configuration.\n"
    "  show\t\t\t   \t  Show details of a configuration.\n"
    "\n",
    kGroupGlobalOptionsHelp, kUsageHelp,
  });
}

std::string Configuration::Synopsis() { return "Manage stack configuration"; }

// The class name is qualified because inside a Meta member plain Configuration finds this method.
// shared_from_this() needs a Meta that a shared_ptr already owns and throws std::bad_weak_ptr
// otherwise.
CommandResult Meta::Configuration() { return makeCommand<commands::Configuration>(shared_from_this()); }

std::string DeploymentGroup::Help() {
  // The trailing blanks inside kGlobalOptionsHelp reach the output, since trimming touches only
  // the two ends of the joined text.
  return helpText({
    "\n"
    "Usage: zorvath stacks [global options] deployment-group <subcommand> \n"
    "\n"
    "Subcommands:\n"
    "  list                List all deployment groups in the given configuration.\n"
    "  approve-all-plans   Approve all pending plans in a deployment group.\n"
    "  rerun               Rerun a deployment group.\n"
    "  watch               Watch a deployment group.\n"
    "  show\t\t\t   \t  Show details of a deployment group.\n"
    "\n",
    kGlobalOptionsHelp, kUsageHelp,
  });
}

std::string DeploymentGroup::Synopsis() { return "Manage deployment groups"; }

CommandResult Meta::DeploymentGroup() { return makeCommand<commands::DeploymentGroup>(shared_from_this()); }

std::string DeploymentRun::Help() {
  return helpText({
    "\n"
    "Usage: zorvath stacks [global options] deployment-run <subcommand> \n"
    "\n"
    "Subcommands:\n"
    "  list                List all deployment runs in the current configuration.\n"
    "  approve-all-plans   Approve all pending deployment runs in the current configuration.\n"
    "  cancel              Cancel a deployment run in the current configuration.\n"
    "  watch               Watch a deployment run in the current configuration.\n"
    "  show\t\t\t   \t  Show details of a deployment run in the current configuration.\n"
    "\n",
    kGlobalOptionsHelp, kUsageHelp,
  });
}

std::string DeploymentRun::Synopsis() { return "Manage deployment runs"; }

CommandResult Meta::DeploymentRun() { return makeCommand<commands::DeploymentRun>(shared_from_this()); }

std::string DeploymentStep::Help() {
  return helpText({
    "\n"
    "Usage: zorvath stacks [global options] deployment-step <subcommand> \n"
    "\n"
    "Subcommands:\n"
    "  show                            Show details of a deployment step in the current configuration.\n"
    "  artifacts                       Retrieve raw artifact data for a deployment step.\n"
    "\n",
    kGlobalOptionsHelp, kUsageHelp,
  });
}

std::string DeploymentStep::Synopsis() { return "Manage deployment steps"; }

CommandResult Meta::DeploymentStep() { return makeCommand<commands::DeploymentStep>(shared_from_this()); }

}  // namespace commands
