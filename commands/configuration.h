// The configuration commands: upload the configuration of the working
// directory as a new configuration of a stack (after validating it here),
// ask the service to fetch the latest one from the stack's repository, list
// a stack's configurations, show one with its deployment groups and watch
// one live. Their parent group is in groups.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"

namespace commands {

struct ConfigurationFetchCmdFlags {
  std::string stackId;
  bool json = false;
};

struct ConfigurationListCmdFlags {
  std::string stackId;
  bool json = false;
};

struct ConfigurationShowCmdFlags {
  std::string configurationId;
  bool json = false;
};

struct ConfigurationUploadCmdFlags {
  std::string stackId;
  bool speculative = false;
  bool json = false;
};

struct ConfigurationWatchCmdFlags {
  std::string configurationId;
};

// The directory an upload packs, chosen from the working directory and the
// stack's working directory inside its repository (as the service gives
// it). When the working directory (cleaned) ends in that stack directory
// (trimmed and cleaned), the part above it is uploaded, cleaned, so that
// nothing left means "." (the working directory itself); else the working
// directory as it came. notice: the stack names a working directory and the
// upload is not the working directory, so people are told what was packed.
//
// Example:
//   chooseUploadDirectory("/src/repo/stacks/prod", "stacks/prod/")  // {"/src/repo", true}
struct UploadDirectory {
  std::string directory;
  bool notice = false;
};
UploadDirectory chooseUploadDirectory(const std::string& workingDirectory, const std::string& stackWorkingDirectory);

class ConfigurationFetch : public cli::Command {
 public:
  explicit ConfigurationFetch(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class ConfigurationList : public cli::Command {
 public:
  explicit ConfigurationList(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class ConfigurationShow : public cli::Command {
 public:
  explicit ConfigurationShow(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

// Validates the configuration with the engine unless the service client is
// a mock, then packs and uploads the chosen directory.
class ConfigurationUpload : public cli::Command {
 public:
  explicit ConfigurationUpload(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

class ConfigurationWatch : public cli::Command {
 public:
  explicit ConfigurationWatch(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
