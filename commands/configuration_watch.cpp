// `configuration watch`: one configuration and its deployment groups,
// live.
#include "commands/configuration.h"

#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/show_views.h"
#include "platform/text/format.h"

namespace commands {

std::string ConfigurationWatch::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] configuration watch <options>\n"
      "\n"
      "   Watch the progress of a configuration. This command will display the current\n"
      "   status of the configuration, including its deployment groups.\n"
      "\n"
      "   Either -configuration-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "   If name args are used, the latest configuration for the specified stack will be watched.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -configuration-id  The ID of the configuration to watch. Has precedence over the latest configuration of the stack provided in named args. \n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string ConfigurationWatch::Synopsis() { return "Watch the progress of a configuration"; }

// The flag is registered before Execute gets the raw arguments, and the lambda reads its value
// only when it runs. flags and args are captured by reference, so the lambda must not be kept
// beyond this call.
int ConfigurationWatch::Run(std::vector<std::string> args) {
  ConfigurationWatchCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.configurationId, "configuration-id", "",
                                "The ID of the configuration to watch (required).");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "configuration watch", args);
    auto v = format::NewConfigurationWatchView(view, files, ctx);
    useLiveSeams(*Meta, v.get());
    Target t = configurationTarget(Meta->CommandContext, flags.configurationId);
    // A result that is not ok ends the command with 1 before the page function is built, so no
    // page is fetched for a target that did not pass.
    if (errors::Error err = v->Diags(t.diags); !err.ok()) {
      view->Error(err);
      return 1;
    }
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // The page function holds its own copy of the id and its own shares of the client and the
    // view, so it does not lean on the locals of this lambda.
    const std::string id = t.id;
    // Called on every refresh and page change of the live view; each
    // failure is written here, then ends the view.
    format::PageFunc<format::ConfigurationWatchRenderConfig> page =
        [client, id, view](const context::Context& ctx, int n) -> errors::Result<format::ConfigurationWatchRenderConfig> {
      // The configuration is read anew for each page, so a refresh shows its current status next
      // to the groups. If this read fails, the groups are not asked for.
      auto configuration = client->GetStackConfiguration(ctx, id);
      if (readFailed(*view, configuration, "Error fetching configuration: %s")) return configuration.error();
      // Only page n of the groups is requested; the view chooses n and this function passes it on
      // unchanged.
      auto groups = client->ListDeploymentGroups(ctx, id, n, kWatchPageSize);
      if (readFailed(*view, groups, "Error fetching deployment groups: %s")) return groups.error();
      return format::ConfigurationWatchRenderConfig{.Configuration = *configuration, .DeploymentGroups = *groups};
    };
    // Watch is evaluated as an argument, so it has returned before watchShape starts to turn its
    // outcome into the exit code.
    return watchShape(*view, v->Watch(t.diags, page), "Error watching configuration: %v");
  });
}

// shared_from_this needs this Meta to be owned by a shared_ptr already; on a plain local object it
// would throw.
CommandResult Meta::ConfigurationWatch() { return makeCommand<commands::ConfigurationWatch>(shared_from_this()); }

}  // namespace commands
