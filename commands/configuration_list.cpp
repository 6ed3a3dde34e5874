// `configuration list`: a stack's configurations, as a table, a live list
// or one JSON document.
#include "commands/configuration.h"

#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/list_views.h"

namespace commands {

std::string ConfigurationList::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] configuration list <options>\n"
      "\n"
      "   List stack configurations associated with a given stack.\n"
      "\n"
      "   Either -stack-id must be provided, or -organization-name, -project-name, and -stack-name must be provided.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided.\n"
      "\n"
      " -project-name      The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided.\n"
      "\n"
      " -stack-name        The name of the stack to target. Overrides the ENV VAR 'ZV_STACKS_STACK_NAME' if provided.\n"
      "\n"
      " -stack-id          The ID of the stack to list configurations for. Has precedence over the -stack-name.\n"
      "\n"
      " -json              Output results in JSON format instead of the default human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string ConfigurationList::Synopsis() { return "List stack configurations associated with a given stack."; }

// Registers the flags, then builds a function that reads one page and leaves it to the view to
// decide which pages to ask for. As flags and args are captured by reference, the body has to
// finish before Run returns.
int ConfigurationList::Run(std::vector<std::string> args) {
  ConfigurationListCmdFlags flags;
  Meta->Flags.FlagSet.StringVar(&flags.stackId, "stack-id", "", "The ID of the stack to list configurations for.");
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  // The configuration files parameter stays unnamed because a list needs nothing from the working
  // directory's files.
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files>) {
    traceCommand(logger, "configuration list", args);
    Target t = stackTarget(Meta->CommandContext, flags.stackId);
    auto v = format::NewConfigurationListView(ctx, view, flags.json, t.id);
    useLiveSeams(*Meta, v.get());
    // Chosen once from the output form and used for every page; a size that changed between pages
    // would shift their boundaries, repeating or skipping configurations.
    const int pageSize = listPageSize(flags.json);
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // A copy for the page function, which captures it by value along with the client and so does
    // not depend on t.
    const std::string stackId = t.id;
    // Reads page n afresh on each call, using the context it is given rather than the body's, so
    // the view can cancel a single read. A failed read is returned as the page's result, leaving
    // the view to handle it.
    format::PageFunc<format::ConfigurationListRenderConfig> page =
        [client, stackId, pageSize](const context::Context& ctx, int n) -> errors::Result<format::ConfigurationListRenderConfig> {
      auto configurations = client->ListStackConfigurations(ctx, stackId, n, pageSize);
      if (!configurations.ok()) return configurations.error();
      return format::ConfigurationListRenderConfig{.Configurations = *configurations};
    };
    // The view's List runs only through this callback, so listShape decides when the listing
    // starts and receives t.diags and the failure text alongside it.
    return listShape(*v, t.diags, "Failed to list stack configurations", [&] { return v->List(page); });
  });
}

// Needs a Meta already held by a shared_ptr, since shared_from_this() gives the command its share
// of it.
CommandResult Meta::ConfigurationList() { return makeCommand<commands::ConfigurationList>(shared_from_this()); }

}  // namespace commands
