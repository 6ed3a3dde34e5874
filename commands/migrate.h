// The migrate group: the commands that move workspaces to stacks, present
// only while ZV_STACKS_MIGRATE_EXPERIMENTAL is exactly "true" (see
// migrate::Enabled). Called alone it shows the experimental warning and its
// help, and fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

class Migrate : public cli::Command {
 public:
  explicit Migrate(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  std::string Synopsis() override;
  // Always 1, whatever the arguments.
  int Run(std::vector<std::string> args) override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
