/*
 * Selects and downloads providers for a stack configuration and saves the resulting locks. The
 * command registers its options on the shared Meta, then hands Meta a body that loads the current
 * locks and passes them to the final stage. One locks object goes through that stage: the cache
 * builder gets it, and it is then saved. Diagnostics gather on the way, and the view's Summary
 * gets them once on each path, whether the run finishes or stops early.
 */
#include "commands/providers_lock.h"

#include "commands/help.h"
#include "commands/validate_pipeline.h"
#include "internal/format/provider_views.h"
#include "internal/platforms/platforms.h"
#include "internal/providers/cache.h"
#include "internal/providers/lockfile.h"

namespace commands {

int lockProviders(const context::Context& ctx, commands::Meta& meta, providers::LockFile& locks,
                  configs::Files& files, const std::vector<std::string>& platforms, bool upgrade,
                  format::ProviderCacheView& view, diagnostics::Diagnostics diags) {
  using providers::ProviderHashes;
  // Both hooks only pass the provider address and its hashes on to the view. They hold view by
  // reference and live in this stack frame, so nothing may keep them once this function has
  // returned.
  providers::BuildCacheCallbacks callbacks{
      .OnProviderLock = [&](const zvaddr::Provider& a, const ProviderHashes* e) { view.ProviderLock(a, e); },
      .OnFetchingProvider = [&](const zvaddr::Provider& a, const ProviderHashes* e) { view.FetchingProvider(a, e); },
  };
  // The engine finds the cache from the host's directory, as validate does.
  auto built = providers::BuildCache(ctx, *meta.Client, locks, files, platforms, &callbacks, upgrade,
                                     pathResolver(meta.Flags.chdir, std::string(providers::kProviderCacheDir)));
  diags = diags.Append(built);
  // Warnings alone go on to the save. Returning before Save keeps locks from a failed build off
  // the disk.
  if (built.HasErrors()) {
    view.Summary(diags);
    return 1;
  }
  // "." is also where Run loaded the locks from. With -chdir it is the directory switched to
  // before the body runs.
  auto saved = locks.Save(".", kLockFile);
  diags = diags.Append(saved);
  view.Summary(diags);
  // Only saved is checked, as a failed build has already returned. Errors passed in through diags
  // would be shown but would not change the exit code, so a caller stops on its own errors first,
  // as Run does.
  return saved.HasErrors() ? 1 : 0;
}

std::string ProvidersLock::Help() {
  // Kept as it is, tabs and trailing spaces included; its global options
  // differ from the shared block by the line after their heading.
  return helpText({
      "Usage: zorvath stacks [global options] providers-lock [options]\n"
      "\n"
      "  Create or update the dependency lock file (.zorvath.lock.vexl) for the \n"
      "  current Zorvath stacks configuration.\n"
      "\n"
      "Options:\n"
      "\n"
      " -platform=os_arch Choose a target platform to request package checksums for.\n"
      "       \n"
      "                   By default Zorvath will request package checksums suitable\n"
      "                   for execution within QCP Zorvath (linux_amd64) and your\n"
      "                   current machine. Use this option multiple times to include \n"
      "                   checksums for multiple target systems.\n"
      "\n"
      " -json             Output results in JSON format instead of the default\n"
      "\t\t\t\t   human-readable text format.\n"
      "\n"
      "Global Options:\n"
      " \n"
      " -chdir             Overwrite the current directory as the target for the \n"
      "                    root configuration.\n"
      "\n"
      " -plugin-cache-dir  Override the default directory where the stack plugin binary is cached.\n"
      "\n"
      " -stacks-version    An alias for the \"version\" subcommand.\n"
      " \n"
      " -no-color=BOOL     Disable color output. Must be explicitly set to true or false.",
  });
}

std::string ProvidersLock::Synopsis() { return "Write out dependency locks for the configured providers"; }

int ProvidersLock::Run(std::vector<std::string> args) {
  ProvidersLockCmdFlags flags;
  // Shared by the flag set, which fills it during parsing, and the body, which reads it
  // afterwards. With -platform=linux_amd64 -platform=darwin_arm64 it holds two values and the
  // defaults are not used.
  auto platformFlag = std::make_shared<stringSlice>();
  // Options have to be registered before Execute, which gets args and the body together. The body
  // captures flags by reference, which holds because flags outlives that call.
  Meta->Flags.FlagSet.BoolVar(&flags.json, "json", false,
                              "The display type of the command output. If set to true, the output will be in JSON "
                              "format.");
  Meta->Flags.FlagSet.Var(platformFlag, "platform", "");
  // A local copy lets the lambda own a share of Meta instead of reaching it through this.
  auto meta = Meta;
  return Meta->Execute(args, [&flags, platformFlag, meta](context::Context ctx, qvlog::LoggerPtr logger,
                                                          std::shared_ptr<format::View> view,
                                                          std::shared_ptr<configs::Files> files) {
    // 1. The platforms as given, before any default.
    logger->Trace("Executing `zorvath stacks providers-lock`", "platforms", platformFlag->values);
    // 2. Platforms on the command line replace the defaults entirely.
    const std::vector<std::string> platforms =
        platformFlag->values.empty() ? platforms::DefaultPlatforms() : platformFlag->values;
    // 3. The view.
    auto lockView = format::NewProvidersLockView(flags.json, view, files);
    // 4. The locks as they are.
    auto [locks, diags] = providers::LoadLockFile(".", kLockFile, *files);
    // locks is dereferenced only past this check, so a failed load never reaches the builder.
    if (diags.HasErrors()) {
      lockView->Summary(diags);
      return 1;
    }
    // 5. Versions and downloads, then 6. the new locks.
    return lockProviders(ctx, *meta, *locks, *files, platforms, /*upgrade=*/false, *lockView, diags);
  });
}

// shared_from_this needs this Meta to be owned by a shared_ptr already; otherwise it throws
// std::bad_weak_ptr.
CommandResult Meta::ProvidersLock() { return makeCommand<commands::ProvidersLock>(shared_from_this()); }

}  // namespace commands
