// The diagnostics command: what the hosted service recorded while preparing
// a stack configuration ("stc-" ids) or running a deployment step ("sds-").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct DiagnosticsCmdFlags {
  std::string id;
  std::string configurationID;  // id, when it names a configuration
  std::string stepID;           // id, when it names a deployment step
  bool json = false;
};

class Diagnostics : public cli::Command {
 public:
  explicit Diagnostics(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
