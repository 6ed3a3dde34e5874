/*
 * Does the costly preparation for state translation once, then turns one state file per call into
 * a stack state artifact. Preparation matches the stack's components to the source modules, builds
 * the temporary bundle and opens the engine's handles, some of which are needed to open later
 * ones. A translation reuses those handles and the component targets and opens just a state handle
 * of its own. Diagnostics gather along the way: those that are not errors travel on to the caller,
 * while an error stops the work. Closing gives back the handles, then the bundle directory.
 */
#include "internal/migrate/translatestate/deployment_translator.h"

#include "internal/migrate/translatestate/mapping_components.h"
#include "internal/migrate/translatestate/mapping_core.h"
#include "internal/migrate/translatestate/mapping_identity.h"
#include "internal/migrate/translatestate/mapping_state.h"
#include "internal/migrate/translatestate/write.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace translatestate {

using diagnostics::Diagnostics;

// A destructor cannot hand diagnostics back, so a caller who wants them calls Close first; the
// second run then finds nothing to do.
DeploymentTranslator::~DeploymentTranslator() { (void)Close(); }

Diagnostics DeploymentTranslator::Close() {
  Diagnostics diags;
  // Handles are closed newest first, because the stack configuration and the dependency locks were
  // opened from the source bundle's handle. A failing cleanup does not stop the others. The
  // directory goes last, after the handle opened on it.
  for (auto it = cleanups_.rbegin(); it != cleanups_.rend(); ++it) diags = diags.Append((*it)());
  cleanups_.clear();
  if (preparedBundle_.has_value()) {
    removeBundleDir(preparedBundle_->BundleDir);
    preparedBundle_.reset();
  }
  return diags;
}

// Returns a null translator on failure. Arguments and configuration are checked before anything
// temporary is made, and the engine is called last.
std::pair<std::unique_ptr<DeploymentTranslator>, Diagnostics> NewDeploymentTranslator(
    const context::Context& ctx, std::shared_ptr<rpcapi::Client> client, const std::string& sourceDir,
    const std::string& stackDir, const std::string& engineWorkDir) {
  // 1.
  if (client == nullptr) {
    return {nullptr,
            diagnostics::SourcelessError("Missing Zorvath RPC client", "Translate-state requires an initialized Zorvath RPC client.")};
  }
  if (sourceDir.empty()) {
    return {nullptr,
            diagnostics::SourcelessError("Missing configuration directory", "Translate-state requires a configuration directory path.")};
  }
  if (stackDir.empty()) {
    return {nullptr, diagnostics::SourcelessError("Missing stack configuration directory",
                              "Translate-state requires a stack configuration directory path.")};
  }

  // 2.
  auto source = osfs::Abs(sourceDir);
  if (!source.ok()) {
    return {nullptr, diagnostics::SourcelessError("Failed to resolve absolute path",
                              text::Sprintf("Could not resolve configuration directory %q to an absolute path: %s.",
                                            sourceDir, source.error().Text()))};
  }
  auto stack = osfs::Abs(stackDir);
  if (!stack.ok()) {
    return {nullptr,
            diagnostics::SourcelessError("Failed to resolve absolute path",
                     text::Sprintf("Could not resolve stack configuration directory %q to an absolute path: %s.",
                                   stackDir, stack.error().Text()))};
  }

  // 3. to 5.
  // Each module directory is read once for the whole command.
  moduleSummaries summaries;
  auto tree = loadModuleIdentityTreeWithIsolation(*source, "", "", "", "", &summaries);
  Diagnostics diags = tree.Diags;
  // A missing tree stops the work even without an error, since the index is built from it. Callers
  // should therefore test the pointer, not just the diagnostics.
  if (diags.HasErrors() || tree.Tree == nullptr) return {nullptr, diags};
  sourceModuleIndex index = newSourceModuleIndex(tree.Tree);
  auto [targets, targetDiags] = loadStackComponentTargets(*stack, index, &summaries);
  diags = diags.Append(targetDiags);
  if (diags.HasErrors()) return {nullptr, diags};
  // Has to pass before the bundle is built: the stack directory is all that gets copied beside the
  // installed modules, so a local component outside it would be absent from the copy.
  diags = diags.Append(validateComponentTargetsWithinStackRoot(*stack, targets));
  if (diags.HasErrors()) return {nullptr, diags};

  // 6.
  auto prepared = prepareSourceBundle(*stack);
  // No cleanup is needed here, as a failed prepareSourceBundle leaves no directory behind.
  if (!prepared.ok()) {
    return {nullptr, diags.Append(diagnostics::Sourcelessf(
                         diagnostics::Error, "Failed to prepare stack source bundle",
                         "Translate-state could not prepare the translated stack configuration for Zorvath RPC "
                         "loading: %s.",
                         prepared.error().Text()))};
  }

  // 7. and 8. From here on a failure closes what was opened.
  std::unique_ptr<DeploymentTranslator> t(new DeploymentTranslator());
  t->client_ = std::move(client);
  t->componentTargets_ = std::move(targets);
  // From this point the translator owns the directory, and Close or the destructor removes it.
  t->preparedBundle_ = std::move(*prepared);
  // Locks and providers come from the source configuration, not the stack: a source of /w/app
  // gives /w/app/.zorvath.lock.vexl and /w/app/.zorvath/providers.
  t->dependencyLockPath_ = slashpath::Join({*source, ".zorvath.lock.vexl"});
  t->providerCacheDir_ = slashpath::Join({*source, ".zorvath", "providers"});
  t->engineWorkDir_ = engineWorkDir;
  auto fail = [&]() -> std::pair<std::unique_ptr<DeploymentTranslator>, Diagnostics> {
    return {nullptr, diags.Append(t->Close())};
  };

  // 9. A handle the engine gave is closed again even when its open
  // reported errors.
  const rpcapi::Client& engine = *t->client_;
  // The cleanup is stored before the errors are looked at, so that fail() closes this handle too.
  // On an error the target field keeps its old value.
  auto take = [&](openResult opened, int64_t* into) {
    diags = diags.Append(opened.Diags);
    if (opened.Cleanup) t->pushCleanup(std::move(opened.Cleanup));
    if (diags.HasErrors()) return false;
    *into = opened.Handle;
    return true;
  };
  // The source bundle comes first because the next two opens take its handle. The stack is then
  // opened by its synthetic address, which the manifest maps to the copy.
  if (!take(openSourceBundle(ctx, engine, t->preparedBundle_->BundleDir, *stack), &t->handles_.sourceBundle))
    return fail();
  if (!take(openStackConfiguration(ctx, engine, *stack, t->preparedBundle_->StackSourceAddress,
                                   t->handles_.sourceBundle),
            &t->handles_.stackConfig))
    return fail();
  if (!take(openDependencyLocks(ctx, engine, t->dependencyLockPath_, t->handles_.sourceBundle, t->engineWorkDir_),
            &t->handles_.dependencyLocks))
    return fail();
  if (!take(openProviderCache(ctx, engine, t->providerCacheDir_), &t->handles_.providerCache)) return fail();

  // 10. and 11.
  diags = diags.Append(validateStackConfiguration(ctx, engine, t->handles_.stackConfig, t->handles_.dependencyLocks,
                                                  t->handles_.providerCache));
  if (diags.HasErrors()) return fail();
  // The handles and the bundle directory stay open for Translate and now belong to the caller's
  // object.
  return {std::move(t), diags};
}

// Must run before Close, which gives back the handles used here but leaves their numbers in
// handles_. The result is empty on failure; otherwise it holds the absolute output path and the
// snapshot.
std::pair<std::optional<Result>, Diagnostics> DeploymentTranslator::Translate(const context::Context& ctx,
                                                                               const std::string& statePath,
                                                                               const std::string& outputPath) {
  // 1.
  if (statePath.empty())
    return {std::nullopt, diagnostics::SourcelessError("Missing state file path", "Translate requires a Zorvath state file path.")};
  if (outputPath.empty()) {
    return {std::nullopt,
            diagnostics::SourcelessError("Missing output path", "Translate requires an output path for the translated state artifact.")};
  }
  // 2.
  auto state = osfs::Abs(statePath);
  if (!state.ok()) {
    return {std::nullopt, diagnostics::SourcelessError("Failed to resolve absolute path",
                                   text::Sprintf("Could not resolve state file path %q to an absolute path: %s.",
                                                 statePath, state.error().Text()))};
  }
  auto output = osfs::Abs(outputPath);
  if (!output.ok()) {
    return {std::nullopt, diagnostics::SourcelessError("Failed to resolve absolute path",
                                   text::Sprintf("Could not resolve output path %q to an absolute path: %s.",
                                                 outputPath, output.error().Text()))};
  }
  // 3.
  auto bytes = osfs::ReadUserFile(*state);
  if (!bytes.ok()) {
    return {std::nullopt,
            diagnostics::SourcelessError("Failed to read Zorvath state file",
                     text::Sprintf("Failed to read Zorvath state file %q: %s.", *state, bytes.error().Text()))};
  }
  // 4. and 5.
  auto decoded = decodeStateResourceInstances(*state, *bytes);
  auto& instances = decoded.first;
  Diagnostics diags = std::move(decoded.second);
  if (diags.HasErrors()) return {std::nullopt, diags};
  auto [mapping, mapDiags] = deriveAddressMappingFromInputs(componentTargets_, instances);
  diags = diags.Append(mapDiags);
  if (diags.HasErrors() || !mapping.has_value()) return {std::nullopt, diags};

  // 6. The state handle is closed on every way out, its failure reported.
  const rpcapi::Client& engine = *client_;
  // The engine gets the same bytes that were decoded for the mapping, so both work on one state
  // even if the file changes meanwhile. Mapping comes first, so a state that cannot be mapped
  // never opens a handle.
  openResult opened = openZorvathStateRaw(ctx, engine, *bytes, *state);
  diags = diags.Append(opened.Diags);
  // Runs the cleanup before the diagnostics are copied into the return value. A failed close does
  // not withdraw a result, so a caller can receive a written artifact together with an error.
  auto finish = [&](std::optional<Result> result) -> std::pair<std::optional<Result>, Diagnostics> {
    if (opened.Cleanup) diags = diags.Append(opened.Cleanup());
    return {std::move(result), diags};
  };
  if (diags.HasErrors()) return finish(std::nullopt);

  // 7. to 9.
  auto [change, migrateDiags] = migrateZorvathState(ctx, engine, opened.Handle, handles_.stackConfig,
                                                    handles_.dependencyLocks, handles_.providerCache, *mapping);
  diags = diags.Append(migrateDiags);
  if (diags.HasErrors()) return finish(std::nullopt);
  // Shared, so that the snapshot returned is the very object that was written.
  std::shared_ptr<const zorvath1::stacks::StateSnapshot> snapshot = buildStateSnapshot(change.get());
  if (auto err = WriteArtifact(*output, snapshot.get()); !err.ok()) {
    diags = diags.Append(diagnostics::Sourcelessf(
        diagnostics::Error, "Failed to write translated stack state artifact",
        "Translate-state failed to write the translated stacks state artifact to %q: %s.", *output, err.Text()));
    return finish(std::nullopt);
  }
  // 10.
  return finish(Result{*output, std::move(snapshot)});
}

}  // namespace translatestate
