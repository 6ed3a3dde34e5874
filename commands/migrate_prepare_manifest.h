// The migrate prepare-manifest command: verifies the named workspaces in the
// hosted service, downloads each one's current state beneath the manifest's
// directory and writes the migrate manifest with one deployment per
// workspace, showing each step as it completes.
//
// Example:
//   auto cmd = std::make_shared<commands::MigratePrepareManifest>(meta);
//   int code = cmd->Run({"-migrate-manifest", "m/migrate-manifest.json", "ws-a", "ws-b"});
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "internal/diagnostics/diagnostics.h"
#include "lib/cli/command.h"

namespace commands {

struct MigratePrepareManifestCmdFlags {
  std::vector<std::string> workspaceIDs;  // the positional arguments after the flags
  std::string migrateManifestPath;
  std::string sourceConfigDir = "./source-config";
  std::string stackConfigDir = "./stack-config";
  bool json = false;
};

class MigratePrepareManifest : public cli::Command {
 public:
  explicit MigratePrepareManifest(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  std::string Synopsis() override;
  // 1 when any error diagnostic was produced (no manifest is then written),
  // else 0.
  int Run(std::vector<std::string> args) override;

  std::shared_ptr<commands::Meta> Meta;

 private:
  int executePrepareManifest(const context::Context& ctx, qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
                             std::shared_ptr<configs::Files> files, MigratePrepareManifestCmdFlags flags);
};

// Every problem of the flags, in order: no ids, then each id (trimmed in
// place, so later steps see the trimmed ids) empty or without "ws-", then
// a blank -source-config and -stack-config (used as given otherwise). The
// manifest path is not checked here.
diagnostics::Diagnostics validatePrepareManifestFlags(std::vector<std::string>& workspaceIDs,
                                                      const std::string& manifestPath, const std::string& sourceConfig,
                                                      const std::string& stackConfig, bool json);

}  // namespace commands
