// The translator of one source configuration's state files into stack
// state artifacts for one translated stack configuration.
//
// Example:
//   auto [translator, diags] = NewDeploymentTranslator(ctx, client, "src", "stack");
//   if (translator == nullptr) return render(diags);  // nothing is left open
//   auto [result, more] = translator->Translate(ctx, "prod.zvstate", "out/prod.zvstackstate");
//   diagnostics::Diagnostics closed = translator->Close();
//
// Building it matches the stack's components to the source modules,
// prepares the temporary source bundle and opens four engine handles; they
// stay open across any number of Translate calls until Close, which also
// removes the bundle. A translator that could not be built has released
// everything already. One task uses a translator at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/translatestate/bundle.h"
#include "internal/migrate/translatestate/context.h"
#include "internal/migrate/translatestate/result.h"
#include "internal/migrate/translatestate/run.h"
#include "platform/context/context.h"
#include "zorvath/rpcapi/client.h"

namespace translatestate {

struct translatorHandles {
  int64_t sourceBundle = 0;
  int64_t stackConfig = 0;
  int64_t dependencyLocks = 0;
  int64_t providerCache = 0;
};

class DeploymentTranslator {
 public:
  // Ends with Close when the owner did not call it.
  ~DeploymentTranslator();
  DeploymentTranslator(const DeploymentTranslator&) = delete;
  DeploymentTranslator& operator=(const DeploymentTranslator&) = delete;

  // The result whenever the artifact was written; the diagnostics may then
  // still hold the error of closing the state handle.
  std::pair<std::optional<Result>, diagnostics::Diagnostics> Translate(const context::Context& ctx,
                                                                      const std::string& statePath,
                                                                      const std::string& outputPath);
  // Closes the handles (last opened first) and removes the bundle; the
  // failed closes. A second Close does nothing.
  diagnostics::Diagnostics Close();

 private:
  friend std::pair<std::unique_ptr<DeploymentTranslator>, diagnostics::Diagnostics> NewDeploymentTranslator(
      const context::Context&, std::shared_ptr<rpcapi::Client>, const std::string&, const std::string&,
      const std::string&);
  DeploymentTranslator() = default;
  void pushCleanup(cleanupFn fn) { cleanups_.push_back(std::move(fn)); }

  std::shared_ptr<rpcapi::Client> client_;
  std::vector<stackComponentTarget> componentTargets_;
  std::optional<preparedSourceBundle> preparedBundle_;
  std::string dependencyLockPath_;
  std::string providerCacheDir_;
  std::string engineWorkDir_;
  translatorHandles handles_;
  std::vector<cleanupFn> cleanups_;
};

// The translator for the two directories (relative ones against the
// working directory), or none with at least one error. engineWorkDir is
// where the engine resolves local source addresses from (the host's
// working directory); empty for this process's working directory.
std::pair<std::unique_ptr<DeploymentTranslator>, diagnostics::Diagnostics> NewDeploymentTranslator(
    const context::Context& ctx, std::shared_ptr<rpcapi::Client> client, const std::string& sourceDir,
    const std::string& stackDir, const std::string& engineWorkDir = "");

}  // namespace translatestate
