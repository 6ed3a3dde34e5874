/*
 * Maps command keys such as "deployment-run show" to factories, and builds the help texts out of
 * that same map. A factory makes its command only when it is called, and the help texts call it
 * too, since they need the command's own help or synopsis. commandHelp looks for the command the
 * arguments name and falls back to topLevelHelp, which prints two lists through listCommands. A
 * key added to the map therefore shows up in the help without further work.
 */
#include "commands/table.h"

#include <algorithm>
#include <cstdlib>

#include "commands/help.h"
#include "platform/stdlog/stdlog.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace commands {

// The order here is the order on the screen. A key of the map that is missing here is listed under
// the sub-commands instead, and a name here that the map lacks is left out by listCommands.
const std::vector<std::string> primaryCommands = {"init", "providers-lock", "validate", "create",
                                                  "list", "version",        "fmt"};

cli::CommandMap initCommands(const std::shared_ptr<Meta>& meta) {
  using Factory = CommandResult (Meta::*)();
  // The outer lambda borrows meta only while the table is built. Each factory takes its own copy
  // of the shared pointer, so it stays valid, and keeps the Meta alive, after this function has
  // returned.
  auto bind = [&meta](Factory f) -> cli::CommandFactory { return [meta, f]() { return ((*meta).*f)(); }; };
  cli::CommandMap table = {
      {"providers-lock", bind(&Meta::ProvidersLock)},
      {"fmt", bind(&Meta::Fmt)},
      {"validate", bind(&Meta::Validate)},
      {"init", bind(&Meta::Init)},
      {"create", bind(&Meta::Create)},
      {"diagnostics", bind(&Meta::Diagnostics)},
      {"list", bind(&Meta::List)},
      {"version", bind(&Meta::Version)},
      {"deployment-run", bind(&Meta::DeploymentRun)},
      {"deployment-run watch", bind(&Meta::DeploymentRunWatch)},
      {"deployment-run show", bind(&Meta::DeploymentRunShow)},
      {"deployment-run list", bind(&Meta::DeploymentRunList)},
      {"deployment-run cancel", bind(&Meta::DeploymentRunCancel)},
      {"deployment-run approve-all-plans", bind(&Meta::DeploymentRunApproveAllPlans)},
      {"deployment-step", bind(&Meta::DeploymentStep)},
      {"deployment-step show", bind(&Meta::DeploymentStepShow)},
      {"deployment-step artifacts", bind(&Meta::DeploymentStepArtifacts)},
      {"deployment-group", bind(&Meta::DeploymentGroup)},
      {"deployment-group watch", bind(&Meta::DeploymentGroupWatch)},
      {"deployment-group list", bind(&Meta::DeploymentGroupList)},
      {"deployment-group rerun", bind(&Meta::DeploymentGroupRerun)},
      {"deployment-group approve-all-plans", bind(&Meta::DeploymentGroupApproveAllPlans)},
      {"deployment-group show", bind(&Meta::DeploymentGroupShow)},
      {"configuration", bind(&Meta::Configuration)},
      {"configuration upload", bind(&Meta::ConfigurationUpload)},
      {"configuration list", bind(&Meta::ConfigurationList)},
      {"configuration fetch", bind(&Meta::ConfigurationFetch)},
      {"configuration watch", bind(&Meta::ConfigurationWatch)},
      {"configuration show", bind(&Meta::ConfigurationShow)},
  };
  // Without the switch the keys are absent altogether, so the migrate commands can neither be
  // found nor appear in the help.
  if (meta->Env.MigrateExperimental) {
    table["migrate"] = bind(&Meta::Migrate);
    table["migrate translate-state"] = bind(&Meta::MigrateTranslateState);
    table["migrate prepare-manifest"] = bind(&Meta::MigratePrepareManifest);
    table["migrate validate-manifest"] = bind(&Meta::MigrateValidateManifest);
    table["migrate translate-config"] = bind(&Meta::MigrateTranslateConfig);
  }
  return table;
}

std::string commandHelp(const std::vector<std::string>& args, const cli::CommandMap& commands) {
  // Tries the longest run first, so that a subcommand wins over its group. For {"deployment-run",
  // "show", "x"} the key "deployment-run show x" is unknown, then "deployment-run show" matches.
  // Empty args skip the loop and give the top-level help.
  for (size_t n = args.size(); n > 0; --n) {
    std::string key;
    for (size_t i = 0; i < n; ++i) key += (i ? " " : "") + args[i];
    auto it = commands.find(key);
    if (it == commands.end()) continue;
    auto cmd = it->second();
    // A command that can't be made ends the search: the top-level help follows, not the help of a
    // shorter key.
    if (!cmd.ok()) break;
    return (*cmd)->Help();
  }
  return topLevelHelp(commands);
}

std::string listCommands(const cli::CommandMap& commands, const std::vector<std::string>& keys, size_t width) {
  std::string out;
  for (const auto& key : keys) {
    auto it = commands.find(key);
    if (it == commands.end()) continue;
    auto cmd = it->second();
    if (!cmd.ok()) {
      // One command that fails to load costs only its own line; the rest of the list is still
      // shown.
      stdlog::Printf("[ERR] cli: Command '%s' failed to load: %s", key, cmd.error());
      continue;
    }
    std::string padded = key;
    // The test keeps the unsigned subtraction from wrapping when a key is longer than width. At
    // width 16, "fmt" gets 13 spaces and "providers-lock" gets 2.
    if (padded.size() < width) padded.append(width - padded.size(), ' ');
    out += "  " + padded + "  " + (*cmd)->Synopsis() + "\n";
  }
  return out;
}

std::string topLevelHelp(const cli::CommandMap& commands) {
  std::vector<std::string> others;
  size_t width = 0;
  for (const auto& [key, _] : commands) {
    // The width is taken over all keys, the primary ones too, but only the second list uses it.
    // The longest key of the table above, "deployment-group approve-all-plans", makes it 34.
    width = std::max(width, key.size());
    if (std::find(primaryCommands.begin(), primaryCommands.end(), key) == primaryCommands.end()) others.push_back(key);
  }
  // The map already holds its keys in byte order.
  std::string text = text::Sprintf(
      "\n"
      "Usage: zorvath stacks [global options] <command> [args]\n"
      "\n"
      "The available commands for execution are listed below.\n"
      "\n"
      "Primary Commands:\n"
      "%s\n"
      "\n"
      "Sub-commands:\n"
      "%s\n"
      "\n"
      "Global options (use these before the subcommand, if any):\n"
      "  -chdir=DIR              Switch to a different working directory before executing the\n"
      "                          given subcommand.\n"
      "  -plugin-cache-dir=DIR   Override the default directory where the stack plugin binary is cached.\n"
      "  -stacks-version      \t  An alias for the \"version\" subcommand.\n"
      "  -no-color=BOOL          Disable color output. Must be explicitly set to true or false.\n"
      "\n"
      "Usage help:\n"
      "  -usage                  Show this usage output or the usage for a specified subcommand.\n"
      "                          Use after the command: zorvath stacks <command> -usage\n",
      listCommands(commands, primaryCommands, 16), listCommands(commands, others, width));
  // Takes off the newline that opens the text and the one that ends it.
  return std::string(strings::TrimSpace(text));
}

}  // namespace commands
