// The migrate validate-manifest command: loads a migrate manifest and checks
// it and the file layout it names, reporting every problem.
//
// Example:
//   auto cmd = std::make_shared<commands::MigrateValidateManifest>(meta);
//   int code = cmd->Run({"-migrate-manifest", "m/migrate-manifest.json", "-json"});
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/meta.h"
#include "lib/cli/command.h"
#include "platform/timing/timing.h"

namespace commands {

struct MigrateValidateManifestCmdFlags {
  std::string migrateManifestPath;
  bool json = false;
};

class MigrateValidateManifest : public cli::Command {
 public:
  explicit MigrateValidateManifest(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  std::string Synopsis() override;
  // 1 when the manifest has a problem, else 0.
  int Run(std::vector<std::string> args) override;

  std::shared_ptr<commands::Meta> Meta;
};

// The JSON success line: "@level" "info", "@message" message, "@module",
// "@timestamp" (clock's local time), "format_version", "input_path" and
// "type", keys in byte order, on one line.
std::string validateManifestJSONMessage(std::string_view type, std::string_view message, std::string_view inputPath,
                                        const timing::Clock& clock = timing::SystemClock());

}  // namespace commands
