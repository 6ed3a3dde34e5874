/*
 * Parses the global options, sets up the shared meta and the service client, and sends the
 * remaining arguments to a subcommand. The order matters: option errors are shown through meta's
 * view, the table is built from meta, and the client must exist before dispatch. Unknown names,
 * the version alias and usage requests are answered here, in that order, and the dispatcher gets
 * the rest. Setup failures end the process, while later ones come back as an exit code.
 */
#include "commands/root.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "commands/meta.h"
#include "commands/table.h"
#include "internal/client/client.h"
#include "lib/cli/cli.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// Ends the whole process once beforeExit has run. Static destructors are
// skipped on purpose: other calls may still be running on their own
// threads.
[[noreturn]] void exitProcess(int code, const std::function<void()>& beforeExit) {
  // _exit does not flush stdio buffers, so it is done by hand first.
  std::fflush(nullptr);
  if (beforeExit) beforeExit();
  ::_exit(code);
}

}  // namespace

int Root::Execute(std::vector<std::string> args, const Metadata& md, std::shared_ptr<io::Writer> stdout_w,
                  std::shared_ptr<io::Writer> stderr_w) {
  auto parsed = InitFlags(std::move(args));
  // These are copied out now because parsed.Flags is moved into NewMeta below.
  const bool usage = parsed.Flags.usage;
  const std::string orgName = parsed.Flags.orgName;
  const std::string projectName = parsed.Flags.projectName;
  const std::string stackName = parsed.Flags.stackName;
  auto meta = NewMeta(Context, md, stdout_w, stderr_w, std::move(parsed.Flags));

  if (!parsed.Errors.empty()) {
    for (const auto& [_, err] : parsed.Errors) meta->View->Error(err);
    exitProcess(1, BeforeExit);
  }

  cli::CommandMap table = initCommands(meta);
  // Commands share this meta, so fields set after the table is built are still seen when they run.
  meta->Client = Client;

  const auto& cfg = meta->ZorvathPluginConfig;
  auto zve = client::NewZVEClient(Context, cfg.Address, cfg.DisplayHostname, cfg.Token);
  if (!zve.ok()) {
    meta->View->Error(zve.error());
    exitProcess(1, BeforeExit);
  }
  meta->ZVEClient = *zve;

  // Each name falls back on its own: with only -stack-name=a given, the stack is a and the other
  // two come from the configuration.
  meta->CommandContext =
      NewExecutionContext(Context, meta->ZVEClient, orgName.empty() ? cfg.OrganizationName : orgName,
                          projectName.empty() ? cfg.ProjectName : projectName,
                          stackName.empty() ? cfg.StackName : stackName);

  std::vector<std::string>& rest = parsed.Args;
  cli::CLI dispatcher;
  dispatcher.Args = rest;
  dispatcher.Commands = table;
  dispatcher.HelpWriter = stdout_w;
  dispatcher.ErrorWriter = stderr_w;
  dispatcher.Name = "zorvath stacks";
  dispatcher.HelpFunc = topLevelHelp;

  const std::string sub = dispatcher.Subcommand();
  // An empty name passes, and the dispatcher then prints the top-level help.
  if (!sub.empty() && !table.count(sub)) {
    stderr_w->Write(text::Sprintf(
        "zorvath stacks has no subcommand named %q.\n\nTo see all stacks subcommands, run:\n  zorvath stacks -usage\n\n",
        sub));
    return 1;
  }

  // A lone -usage leaves rest empty, so it skips this block and goes to the dispatcher.
  if (!rest.empty()) {
    if (std::find(rest.begin(), rest.end(), "-stacks-version") != rest.end()) {
      if (usage) {
        stdout_w->Write(commandHelp({"version", "-usage"}, table));
        return 0;
      }
      rest.erase(std::remove(rest.begin(), rest.end(), "-stacks-version"), rest.end());
      if (auto version = table.at("version")(); version.ok()) (*version)->Run(rest);
      return 0;
    }
    if (usage) {
      stdout_w->Write(commandHelp(rest, table));
      return 0;
    }
  }

  auto result = dispatcher.Run();
  if (!result.Err.ok()) {
    stderr_w->Write(text::Sprintf("Error executing CLI: %s", result.Err));
    return 1;
  }
  return result.ExitCode;
}

}  // namespace commands
