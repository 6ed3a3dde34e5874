/*
 * Lists an organization's stacks page by page, narrowed to one project when a project name is set.
 * Run registers -json and lets Meta::Execute parse it and run the body. The body turns the project
 * name into an id, builds a page function over the service client and passes it, with the problems
 * found so far, to listShape, which supplies the exit code.
 */
#include "commands/list.h"

#include "commands/help.h"
#include "commands/service.h"
#include "internal/format/list_views.h"
#include "platform/text/format.h"

namespace commands {

std::string List::Help() {
  return helpText({
      "\n"
      "Usage: zorvath stacks [global options] list <options>\n"
      "\n"
      "   List stacks for a given organization and/or project.\n"
      "\n"
      "Options:\n"
      "\n"
      " -organization-name  The name of the organization to target. Overrides the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME' if provided. (required)\n"
      "\n"
      " -project-name       The name of the project to target. Overrides the ENV VAR 'ZV_STACKS_PROJECT_NAME' if provided. (optional)\n"
      "\n"
      " -json               Output results in JSON format instead of the default human-readable text format.\n"
      "\n",
      kGlobalOptionsHelp,
  });
}

std::string List::Synopsis() { return "List stacks for a given organization and/or project."; }

// flags and args are captured by reference, which holds because Execute runs the body before Run
// returns.
int List::Run(std::vector<std::string> args) {
  StacksListCmdFlags flags;
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false,
                              "The display type of the command output. If set to true, the output will be in JSON "
                              "format.");
  return Meta->Execute(args, [this, &flags, &args](context::Context ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files>) {
    traceCommand(logger, "list", args);
    const ExecutionContext& ec = Meta->CommandContext;
    const std::string organization = ec.OrganizationName;
    diagnostics::Diagnostics diags;
    // Empty means the whole organization, but it also stays empty when the organization is missing
    // or the project lookup fails; only diags tells these cases apart.
    std::string projectId;
    // The organization comes first because the project lookup needs it: with no organization, a
    // project name is not looked up. The error is collected rather than returned, so it goes
    // through the same view as the list, in text or JSON.
    if (organization.empty()) {
      diags = diags.Append(diagnostics::Sourceless(
          diagnostics::Error, "Missing required flag `-organization-name`",
          "Please provide the `-organization-name` flag with the name of the target organization.\n"
          "Alternatively, set the ENV VAR 'ZV_STACKS_ORGANIZATION_NAME'."));
    } else if (!ec.ProjectName.empty()) {
      auto project = Meta->ZVEClient->GetProjectByName(ctx, ec.ProjectName, organization);
      if (project.ok()) {
        projectId = (*project)->Id;
      } else {
        diags = diags.Append(diagnostics::Sourceless(
            diagnostics::Error, text::Sprintf("Failed to resolve project '%s': %v", ec.ProjectName, project.error()),
            "Check the `-project-name` value or the ENV VAR 'ZV_STACKS_PROJECT_NAME'."));
      }
    }

    auto v = format::NewListView(ctx, view, flags.json, projectId, organization);
    useLiveSeams(*Meta, v.get());
    const int pageSize = listPageSize(flags.json);
    std::shared_ptr<client::Client> client = Meta->ZVEClient;
    // The captures are copies, so the function does not depend on the body's locals. Its ctx
    // parameter hides the body's: a page is fetched under the context its caller passes, with n
    // handed on as the page number.
    format::PageFunc<format::StackListRenderConfig> page =
        [client, organization, projectId, pageSize](const context::Context& ctx, int n) -> errors::Result<format::StackListRenderConfig> {
      auto stacks = client->ListStacks(ctx, organization, projectId, n, pageSize);
      // A failed page is returned as an error, not as an empty list.
      if (!stacks.ok()) return stacks.error();
      return format::StackListRenderConfig{.Stacks = *stacks};
    };
    return listShape(*v, diags, "Failed to list stacks", [&] { return v->List(page); });
  });
}

CommandResult Meta::List() { return makeCommand<commands::List>(shared_from_this()); }

}  // namespace commands
