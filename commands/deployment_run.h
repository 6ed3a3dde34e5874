// The deployment-run commands: list a group's deployment runs, show or
// watch one run with its steps, approve all its pending plans and cancel
// it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"
#include "platform/io/io.h"

namespace commands {

struct DeploymentRunApproveAllPlansCmdFlags {
  std::string deploymentRunId;
  bool json = false;
};

struct DeploymentRunCancelCmdFlags {
  std::string deploymentRunId;
  bool json = false;
};

struct DeploymentRunListCmdFlags {
  std::string deploymentGroupId;
  std::string deploymentGroupName;
  bool json = false;
};

struct DeploymentRunShowCmdFlags {
  std::string deploymentRunId;
  bool json = false;
};

struct DeploymentRunWatchCmdFlags {
  std::string deploymentRunId;
};

class DeploymentRunApproveAllPlans : public cli::Command {
 public:
  explicit DeploymentRunApproveAllPlans(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentRunCancel : public cli::Command {
 public:
  explicit DeploymentRunCancel(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentRunList : public cli::Command {
 public:
  explicit DeploymentRunList(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentRunShow : public cli::Command {
 public:
  explicit DeploymentRunShow(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentRunWatch : public cli::Command {
 public:
  explicit DeploymentRunWatch(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
  // Where a failed read of the run's deployment group is also written: the
  // process's standard error (stdio::Stderr), which plugin serving forwards
  // to the host, when not set.
  std::shared_ptr<io::Writer> ProcessStderr;
};

}  // namespace commands
