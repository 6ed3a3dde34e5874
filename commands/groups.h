// The four parent groups of the service commands. They take no flags; run
// alone they print their own help and end with 1.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

// Holds the Run shared by the groups; a derived class supplies its key and its own Help() and
// Synopsis().
class groupCommand : public cli::Command {
 public:
  int Run(std::vector<std::string> args) override;

  // Shared ownership keeps the Meta alive as long as the command. The type is written
  // commands::Meta because this member hides the plain name here and in the derived classes.
  std::shared_ptr<commands::Meta> Meta;

 protected:
  groupCommand(std::shared_ptr<commands::Meta> meta, std::string_view key) : Meta(std::move(meta)), key_(key) {}

 private:
  // A view, not a copy: the key's characters must outlive the command. The derived constructors
  // pass string literals, which last for the whole program.
  std::string_view key_;
};

class Configuration : public groupCommand {
 public:
  explicit Configuration(std::shared_ptr<commands::Meta> meta) : groupCommand(std::move(meta), "configuration") {}
  std::string Help() override;
  std::string Synopsis() override;
};

class DeploymentGroup : public groupCommand {
 public:
  explicit DeploymentGroup(std::shared_ptr<commands::Meta> meta) : groupCommand(std::move(meta), "deployment-group") {}
  std::string Help() override;
  std::string Synopsis() override;
};

class DeploymentRun : public groupCommand {
 public:
  explicit DeploymentRun(std::shared_ptr<commands::Meta> meta) : groupCommand(std::move(meta), "deployment-run") {}
  std::string Help() override;
  std::string Synopsis() override;
};

class DeploymentStep : public groupCommand {
 public:
  explicit DeploymentStep(std::shared_ptr<commands::Meta> meta) : groupCommand(std::move(meta), "deployment-step") {}
  std::string Help() override;
  std::string Synopsis() override;
};

}  // namespace commands
