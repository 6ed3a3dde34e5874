// The command-line dispatcher: finds the command named by the leading words
// of an argument list, recognises help and version flags, and runs the
// command or prints help.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "lib/cli/command.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace cli {

// The top-level help used when a dispatcher has none: "Usage: %s
// [--version] [--help] <command> [<args>]", then every command with its
// synopsis.
HelpFunc BasicHelpFunc(std::string app);

// Installs and removes shell completion for a program name.
class AutocompleteInstaller {
 public:
  virtual ~AutocompleteInstaller() = default;
  virtual errors::Error Install(const std::string& name) = 0;
  virtual errors::Error Uninstall(const std::string& name) = 0;
};

// What Run gives: the exit code, and an error when the dispatch itself
// failed (the code is then 1).
struct RunResult {
  int ExitCode = 0;
  errors::Error Err;
};

class CLI {
 public:
  std::vector<std::string> Args;
  CommandMap Commands;
  std::vector<std::string> HiddenCommands;
  std::string Name;
  // Printed for -v, -version or --version before the subcommand; empty
  // means those flags do nothing.
  std::string Version;

  // Shell completion. This program never switches it on; the installer
  // writes to no shell start-up file and reports that.
  bool Autocomplete = false;
  std::string AutocompleteInstall;    // "autocomplete-install" when empty
  std::string AutocompleteUninstall;  // "autocomplete-uninstall" when empty
  bool AutocompleteNoDefaultFlags = false;
  std::vector<std::string> AutocompleteGlobalFlags;

  cli::HelpFunc HelpFunc;                         // BasicHelpFunc(Name) when empty
  std::shared_ptr<io::Writer> HelpWriter;    // the process standard error when empty
  std::shared_ptr<io::Writer> ErrorWriter;   // HelpWriter when empty

  // Replaces the completion installer (tests).
  void SetAutocompleteInstaller(std::shared_ptr<AutocompleteInstaller> installer) {
    autocompleteInstaller_ = std::move(installer);
  }

  // Parses Args once, then dispatches.
  RunResult Run();

  // The parsed arguments; each parses Args first if that has not happened.
  bool IsHelp();
  bool IsVersion();
  std::string Subcommand();
  std::vector<std::string> SubcommandArgs();

 private:
  void init();
  void processArgs();
  CommandMap helpCommands(std::string prefix) const;
  std::string subcommandParent() const;
  void commandHelp(io::Writer& out, Command& command);

  std::once_flag once_;
  std::shared_ptr<AutocompleteInstaller> autocompleteInstaller_;
  // The command keys in ascending order, with their factories.
  std::map<std::string, CommandFactory> commandTree_;
  bool commandNested_ = false;
  std::set<std::string> commandHidden_;
  std::string subcommand_;
  std::vector<std::string> subcommandArgs_;
  std::vector<std::string> topFlags_;
  bool isHelp_ = false;
  bool isVersion_ = false;
  bool isAutocompleteInstall_ = false;
  bool isAutocompleteUninstall_ = false;
};

}  // namespace cli
