// The deployment-group commands: list a configuration's deployment groups,
// show or watch one group with its runs, approve all its pending plans and
// rerun named deployments of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct DeploymentGroupApproveAllPlansCmdFlags {
  std::string deploymentGroupId;
  std::string deploymentGroupName;
  bool json = false;
};

struct DeploymentGroupListCmdFlags {
  std::string configurationId;
  bool json = false;
};

struct DeploymentGroupRerunCmdFlags {
  std::string deploymentGroupName;
  std::string deploymentGroupId;
  std::string deploymentNames;  // comma-separated, split as it is
  bool json = false;
};

struct DeploymentGroupShowCmdFlags {
  std::string deploymentGroupId;
  std::string deploymentGroupName;
  bool json = false;
};

struct DeploymentGroupWatchCmdFlags {
  std::string deploymentGroupName;
  std::string deploymentGroupId;
};

// The -deployment-names value split at every ",": nothing is trimmed and
// empty pieces stay ("a, b,,c" gives "a", " b", "", "c").
std::vector<std::string> splitDeploymentNames(const std::string& names);

class DeploymentGroupApproveAllPlans : public cli::Command {
 public:
  explicit DeploymentGroupApproveAllPlans(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentGroupList : public cli::Command {
 public:
  explicit DeploymentGroupList(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentGroupRerun : public cli::Command {
 public:
  explicit DeploymentGroupRerun(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentGroupShow : public cli::Command {
 public:
  explicit DeploymentGroupShow(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class DeploymentGroupWatch : public cli::Command {
 public:
  explicit DeploymentGroupWatch(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
