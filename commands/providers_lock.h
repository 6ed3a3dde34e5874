// The providers-lock command: creates or updates the dependency lock file
// of the stack configuration in the -chdir directory for the platforms
// asked for (by default those of the hosted service and this machine),
// never upgrading a locked version.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct ProvidersLockCmdFlags {
  bool json = false;
};

class ProvidersLock : public cli::Command {
 public:
  explicit ProvidersLock(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  // Exit code 1 when the lock file read, the cache build or the write gave
  // an error (the lock file is then left as it was, unless the write
  // itself failed), else 0.
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
