// The migrate translate-state command: translates workspace state files
// into stack state artifacts, either every deployment of a migrate
// manifest or one state file named by explicit flags, through one
// deployment translator shared by all of them.
//
// Example:
//   auto cmd = std::make_shared<commands::MigrateTranslateState>(meta);
//   int code = cmd->Run({"-zvstate", "prod.zvstate", "-source-config", "src", "-stack-config", "stack",
//                        "-output", "prod.zvstackstate"});
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "internal/diagnostics/diagnostics.h"
#include "lib/cli/command.h"
#include "lib/qvlog/logger.h"

namespace commands {

struct MigrateTranslateStateCmdFlags {
  std::string migrateManifestPath;
  std::string zvstatePath;
  std::string sourceConfig;
  std::string stackConfig;
  std::string outputPath;
  bool json = false;

  // The four explicit paths, in the order every per-path step walks them.
  std::array<std::string, 4> paths() const { return {zvstatePath, sourceConfig, stackConfig, outputPath}; }
};

// One state file to translate, and where its artifact goes.
struct translateStateDeployment {
  std::string name;
  std::string zvstatePath;
  std::string outputPath;
};

class MigrateTranslateState : public cli::Command {
 public:
  explicit MigrateTranslateState(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  std::string Synopsis() override;
  // 1 when an input check failed, the translator could not be built or a
  // deployment failed; else 0.
  int Run(std::vector<std::string> args) override;

  std::shared_ptr<commands::Meta> Meta;

 private:
  int executeTranslateState(const context::Context& ctx, qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
                            std::shared_ptr<configs::Files> files, const MigrateTranslateStateCmdFlags& flags);
};

// The path with the home directory expanded; on failure the path as it
// was and the error "Failed to expand path for `-<flag>`" added to diags.
std::string expandHomePath(const std::string& path, const std::string& flag, diagnostics::Diagnostics& diags);

// The checks of the explicit paths, each at most one error (the stack
// directory's: one for each missing kind of file).
diagnostics::Diagnostics validateSourceConfigDir(const std::string& dir);
diagnostics::Diagnostics validateStackConfigDir(const std::string& dir);
diagnostics::Diagnostics validateZVStatePath(const std::string& path);

}  // namespace commands
