// `configuration fetch`: the service fetches the stack's latest
// configuration from its repository.
#include "commands/configuration.h"

#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/configuration_action.h"

namespace commands {

// Run registers only -stack-id and -json from this list; the three name options are not registered
// there. Keep the text in step when a flag changes.
std::string ConfigurationFetch::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] configuration fetch <options>\n"
      "\n"
      "  Fetch the latest configuration VCS. \n"
      "\n"
      "  Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -stack-id          The ID of the stack to fetch for. Has precedence over the -stack-name.\n"
      "\n"
      " -json              Output results in JSON format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string ConfigurationFetch::Synopsis() { return "Fetch the latest configuration VCS"; }

// Registers the flags, then hands Execute a body that resolves the stack and runs the fetch
// through actionShape, whose result becomes the exit code. The body captures flags and args by
// reference, so it must finish before Run returns.
int ConfigurationFetch::Run(std::vector<std::string> args) {
  ConfigurationFetchCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.stackId, "stack-id", "", "The ID of the stack to fetch configuration for");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "configuration fetch", args);
    // Problems in finding the stack travel in t.diags and reach the user through the .diags step
    // below.
    Target t = stackTarget(Meta->CommandContext, flags.stackId);
    auto v = format::NewConfigurationFetchView(ctx, view, files, flags.json, t.id);
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // Declared outside the steps because .call fills it and .success reads it; .success therefore
    // depends on .call having succeeded.
    client::ConfigurationRun fetched;
    return actionShape(*view, {
        .diags = [&] { return v->Diags(t.diags); },
        .inProgress = [&] { return v->FetchInProgress(); },
        .call = [&]() -> errors::Error {
          // An error goes back to actionShape, which passes its message to .failure; fetched then
          // stays as constructed.
          auto run = client->FetchStackConfiguration(ctx, t.id);
          if (!run.ok()) return run.error();
          fetched = std::move(*run);
          return nullptr;
        },
        .failure = [&](const std::string& message) { return v->FetchFailure(message); },
        .success = [&] {
          return v->FetchSuccess(fetched.Configuration->Id, fetched.Configuration->SequenceNumber, fetched.RunURL);
        },
    });
  });
}

// The command shares ownership of this Meta, which must itself be held by a shared_ptr. The
// commands:: prefix is needed because the bare name would find this method instead of the class.
CommandResult Meta::ConfigurationFetch() { return makeCommand<commands::ConfigurationFetch>(shared_from_this()); }

}  // namespace commands
