// The validate command: checks the stack configuration in the -chdir
// directory through the validation pipeline, without the hosted service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct ValidateFlags {
  bool json = false;
};

class Validate : public cli::Command {
 public:
  explicit Validate(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  // Exit code 1 when any diagnostic of the run is an error, else 0.
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
