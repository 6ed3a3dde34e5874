// The init command: fetches every source the stack configuration in the
// -chdir directory refers to into the local source bundle
// ".zorvath/modules", locks the provider versions, downloads the providers
// into ".zorvath/providers" and writes the lock file ".zorvath.lock.vexl".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct InitCmdFlags {
  bool json = false;
  bool upgrade = false;
};

class Init : public cli::Command {
 public:
  explicit Init(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  // Exit code 1 when the bundle, the lock file read, the provider cache or
  // the lock file write gave an error (each stage ends the command; the
  // lock file is written only by the last), else 0. A failed set-up of
  // service discovery is a warning.
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
