// The deployment-step commands: show one step, and print one of its raw
// artifacts as the service returns it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct DeploymentStepArtifactsCmdFlags {
  std::string stepId;
  std::string artifactName;
};

struct DeploymentStepShowCmdFlags {
  std::string deploymentStepId;
  bool json = false;
};

class DeploymentStepArtifacts : public cli::Command {
 public:
  explicit DeploymentStepArtifacts(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentStepShow : public cli::Command {
 public:
  explicit DeploymentStepShow(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
