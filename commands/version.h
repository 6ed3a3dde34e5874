// The version command.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct VersionCmdFlags {
  bool json = false;
};

class Version : public cli::Command {
 public:
  explicit Version(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  // Shared with whoever created the command. Run dereferences it to register flags and to execute,
  // so the constructor must receive a non-null pointer.
  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
