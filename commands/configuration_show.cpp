// `configuration show`: one configuration with its deployment groups.
#include "commands/configuration.h"

#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/show_views.h"
#include "platform/text/format.h"

namespace commands {

std::string ConfigurationShow::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] configuration show <options>\n"
      "\n"
      "   Show the details of a configuration. This command will display the current\n"
      "   status of the configuration, including its deployment groups.\n"
      "\n"
      "   Either -configuration-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "   If name args are used, the latest configuration for the specified stack will be shown.\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -configuration-id  The ID of the configuration to show. Has precedence over the latest configuration of the stack provided in named args.\n"
      "\n"
      " -json              Output results in JSON format instead of the default human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string ConfigurationShow::Synopsis() { return "Show the details of a configuration"; }

// Reads the configuration once, adds a diagnostics summary if it has failed, then lets the view
// page through the deployment groups. Each early return of 1 ends the command before the later
// reads, and 0 means that Show returned without an error.
int ConfigurationShow::Run(std::vector<std::string> args) {
  ConfigurationShowCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.configurationId, "configuration-id", "",
                                "The ID of the configuration to show (required).");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files) {
    traceCommand(logger, "configuration show", args);
    // The id comes from the flag or from the command's context; whichever it is, later calls use
    // t.id and not the flag.
    Target t = configurationTarget(Meta->CommandContext, flags.configurationId);
    // The JSON document carries the configuration's id under "stack_id".
    auto v = format::NewConfigurationShowView(ctx, view, files, flags.json, t.id);
    useShowClock<format::humanConfigurationShowView>(*Meta, v.get());
    // Stops before any read below, as t.id cannot be relied on when the target has errors.
    if (diagsFailed(*v, t.diags)) return 1;
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    auto configuration = client->GetStackConfigurationWithIngress(ctx, t.id);
    if (!configuration.ok())
      return fetchFailed(*v, t.diags, "Failed to get stack configuration", configuration.error());

    // Only a failed configuration has its diagnostics counted; when they
    // cannot be read the page says so instead of failing.
    std::shared_ptr<const client::DiagnosticsSummary> summary;
    // Together with summary this gives three states: null and false for a configuration that has
    // not failed, set and false when the counts were read, null and true when reading them failed.
    // The view needs the flag to tell the first from the last.
    bool summaryUnavailable = false;
    if ((*configuration)->Status.IsBad()) {
      auto read = client->GetStackConfigurationDiagnosticsSummary(ctx, t.id);
      if (read.ok()) {
        summary = std::make_shared<const client::DiagnosticsSummary>(*read);
      } else {
        // Logged at debug level only, because the command goes on and can still exit with 0.
        logger->Debug("Failed to fetch stack configuration diagnostics summary", "configuration_id", t.id, "error",
                      read.error().Text());
        summaryUnavailable = true;
      }
    }

    const int pageSize = listPageSize(flags.json);
    // Held as a pointer to const, so the pages share one configuration without copying or changing
    // it.
    std::shared_ptr<const client::Configuration> shown = *configuration;
    // Called with a page number n. Only the deployment groups are read again; the configuration
    // and its summary are the ones read above, so a change of status during paging does not
    // appear.
    errors::Error err = v->Show([&](const context::Context& ctx, int n) -> errors::Result<format::ConfigurationShowRenderConfig> {
      auto groups = client->ListDeploymentGroups(ctx, t.id, n, pageSize);
      // Reports the failure to the user through the view, then the error is returned as well so
      // that Show can end with it.
      if (readFailed(*view, groups, "Error fetching deployment groups: %s")) return groups.error();
      return format::ConfigurationShowRenderConfig{.Configuration = shown,
                                                   .DeploymentGroups = *groups,
                                                   .ConfigurationDiagnosticsSummary = summary,
                                                   .ConfigurationDiagnosticsUnavailable = summaryUnavailable};
    });
    // Covers errors from the view itself as well as those it passes on from a page read.
    if (!err.ok()) {
      view->Error("Error showing configuration: %s", err);
      return 1;
    }
    return 0;
  });
}

CommandResult Meta::ConfigurationShow() { return makeCommand<commands::ConfigurationShow>(shared_from_this()); }

}  // namespace commands
