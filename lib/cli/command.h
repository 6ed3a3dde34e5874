// The commands a dispatcher runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors/errors.h"

namespace cli {

// A Run result asking the dispatcher to print the command's help to the
// error writer and end with 1.
inline constexpr int RunResultHelp = -18511;

class Command {
 public:
  virtual ~Command() = default;
  // The full help of the command.
  virtual std::string Help() = 0;
  // Runs the command with the arguments after its key; the exit code.
  virtual int Run(std::vector<std::string> args) = 0;
  // A one-line summary.
  virtual std::string Synopsis() = 0;
};

using CommandFactory = std::function<errors::Result<std::shared_ptr<Command>>()>;
// Command key (one or more words joined by single blanks) -> factory.
using CommandMap = std::map<std::string, CommandFactory>;
// The top-level help for a set of commands.
using HelpFunc = std::function<std::string(const CommandMap&)>;

// A command that records how it was run; the stand-in for missing parent
// commands, and handy in tests.
class MockCommand : public Command {
 public:
  std::string HelpText;
  int RunResult = 0;
  std::string SynopsisText;
  bool RunCalled = false;
  std::vector<std::string> RunArgs;

  std::string Help() override { return HelpText; }
  int Run(std::vector<std::string> args) override {
    RunCalled = true;
    RunArgs = std::move(args);
    return RunResult;
  }
  std::string Synopsis() override { return SynopsisText; }
};

}  // namespace cli
