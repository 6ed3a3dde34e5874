// The migrate translate-config command: translates the root module that
// a migrate manifest names into a stack configuration on disk (the
// component and deployment files, the version pin and a copy of the
// module as the stack's one component), then reports what is left to do by
// hand. It reads only the manifest, the files it names and the module.
//
// Example:
//   auto cmd = std::make_shared<commands::MigrateTranslateConfig>(meta);
//   int code = cmd->Run({"-migrate-manifest", "m/migrate-manifest.json", "-json"});
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"
#include "lib/qvlog/logger.h"

namespace commands {

struct MigrateTranslateConfigCmdFlags {
  std::string migrateManifestPath;
  std::string rootComponentName = "workspace";
  bool json = false;
};

class MigrateTranslateConfig : public cli::Command {
 public:
  explicit MigrateTranslateConfig(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  std::string Synopsis() override;
  // 0 when no error diagnostic was produced, else 1.
  int Run(std::vector<std::string> args) override;

  std::shared_ptr<commands::Meta> Meta;

 private:
  int executeTranslateConfig(qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
                             std::shared_ptr<configs::Files> files, const MigrateTranslateConfigCmdFlags& flags);
};

// A path of the manifest against its directory: a path beginning with "/"
// is cleaned, any other one joined to the directory and cleaned.
std::string resolveManifestRelPath(std::string_view manifestDir, std::string_view path);

}  // namespace commands
