/*
 * The group has no work of its own: its body runs through Meta->Execute like those of the
 * subcommands and ends in the same text that Help() gives.
 */
#include "commands/migrate.h"

#include "commands/help.h"
#include "internal/format/migrate.h"

namespace commands {

std::string Migrate::Synopsis() { return "Tools for migrating to stacks"; }

std::string Migrate::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] migrate <subcommand>\n"
      "\n"
      "Subcommands:\n"
      "  prepare-manifest   Prepare a migrate manifest from QCP Zorvath workspaces.\n"
      "  translate-config   Translate a traditional Zorvath root module into a stacks configuration.\n"
      "  translate-state    Translate a traditional .zvstate file into a stacks state artifact.\n"
      "  validate-manifest  Validate a migrate manifest and its expected filesystem layout.\n"
      "\n",
      kGroupGlobalOptionsHelp,
      kUsageHelp,
      "\n"
      "Environment:\n"
      "\n"
      "  ZV_STACKS_MIGRATE_EXPERIMENTAL=true  Enable the migrate command group."
  });
}

int Migrate::Run(std::vector<std::string> args) {
  // The lambda holds its own copy of args, so the trace shows the arguments as they were given,
  // whatever Execute does with the ones it receives.
  return Meta->Execute(args, [this, args](context::Context, qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
                                          std::shared_ptr<configs::Files> files) {
    logger->Trace("Executing `zorvath stacks migrate`", "args", args);
    format::RenderMigrateWarning(view, files, false);
    view->Output(Help());
    // A script that leaves out the subcommand sees a failure here, not a success in which nothing
    // was migrated.
    return 1;
  });
}

CommandResult Meta::Migrate() { return makeCommand<commands::Migrate>(shared_from_this()); }

}  // namespace commands
