// The providers-lock command: creates or updates the dependency lock file
// of the stack configuration in the -chdir directory for the platforms
// asked for (by default those of the hosted service and this machine),
// never upgrading a locked version.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/meta.h"
#include "internal/format/provider_views.h"
#include "internal/providers/lockfile.h"
#include "lib/cli/command.h"

namespace commands {

// The lock file of a stack configuration, in its directory.
inline constexpr const char* kLockFile = ".zorvath.lock.vexl";

struct ProvidersLockCmdFlags {
  bool json = false;
};

// The stages that init and providers-lock end with: versions and downloads
// through the provider cache builder, each step reported on view, then the
// locks written to ".zorvath.lock.vexl" (only when the builder gave no
// error). diags holds what the stages before found; view's Summary gets
// every diagnostic. The exit code: 1 after any error of these stages, else 0.
int lockProviders(const context::Context& ctx, commands::Meta& meta, providers::LockFile& locks,
                  configs::Files& files, const std::vector<std::string>& platforms, bool upgrade,
                  format::ProviderCacheView& view, diagnostics::Diagnostics diags);

class ProvidersLock : public cli::Command {
 public:
  explicit ProvidersLock(std::shared_ptr<commands::Meta> meta) : Meta(std::move(meta)) {}
  std::string Help() override;
  // Exit code 1 when the lock file read, the cache build or the write gave
  // an error (the lock file is then left as it was, unless the write
  // itself failed), else 0.
  int Run(std::vector<std::string> args) override;
  std::string Synopsis() override;

  std::shared_ptr<commands::Meta> Meta;
};

}  // namespace commands
