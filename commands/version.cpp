/*
 * Implements the version command, whose Run registers its flag on the shared flag set and leaves
 * parsing, logging and view setup to Meta's Execute, which calls back to print the summary.
 */
#include "commands/version.h"

#include "commands/help.h"
#include "internal/format/version.h"

namespace commands {

std::string Version::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] version\n"
      "\n"
      "  Displays the version of the Stacks Plugin.\n"
      "\n"
      "Options:\n"
      "\n"
      " -json              Output results in JSON format instead of the default \n"
      "                    human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string Version::Synopsis() { return "Show the current Stacks Plugin version"; }

int Version::Run(std::vector<std::string> args) {
  VersionCmdFlags flags;
  // Must come before Execute, which receives the arguments. The callback reads flags by reference,
  // so flags has to outlive that call.
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false,
                              "The display type of the command output. If set to true, the output will be in JSON "
                              "format.");
  return Meta->Execute(args, [&flags](context::Context, qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
                                      std::shared_ptr<configs::Files>) {
    logger->Trace("Executing `zorvath stacks version`");
    format::NewVersionView(flags.json, view)->Summary();
    return 0;
  });
}

// shared_from_this requires that this Meta is already owned by a shared_ptr; otherwise it throws.
CommandResult Meta::Version() { return makeCommand<commands::Version>(shared_from_this()); }

}  // namespace commands
