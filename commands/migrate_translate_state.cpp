/*
 * Translates existing state files into stacks state artifacts, either for all the deployments of a
 * manifest or for one set of explicit paths. Run settles which mode applies, and
 * executeTranslateState reduces both to the same three things: a source directory, a stack
 * directory and a list of jobs. From there a single translator works through the list. Input
 * errors stop the run before any job starts, whereas a failing job is counted and the next one
 * still runs. The path helper and the validators record problems as diagnostics, so that several
 * can be shown in one report.
 */
#include "commands/migrate_translate_state.h"

#include "commands/help.h"
#include "internal/format/migrate.h"
#include "internal/migrate/manifest/manifest.h"
#include "internal/migrate/migrate.h"
#include "internal/migrate/translatestate/deployment_translator.h"
#include "internal/migrate/translatestate/state_version.h"
#include "platform/osfs/osfs.h"
#include "platform/text/format.h"

namespace commands {

namespace {

// The order is a contract: flags.paths(), kMissingFlagDetails and the values array in
// executeTranslateState use the same indexes, with 0 for the state file, 1 for the source, 2 for
// the stack and 3 for the output. Moving an entry in one place only would blame the wrong flag or
// check the wrong path.
constexpr std::array<const char*, 4> kPathFlags = {"zvstate", "source-config", "stack-config", "output"};

// Entry i belongs to the flag at kPathFlags[i]; for example, entry 3 is the advice for a missing
// `-output`.
constexpr std::array<const char*, 4> kMissingFlagDetails = {
    "Please provide the `-zvstate` flag with the path to the traditional `.zvstate` file you want to translate.",
    "Please provide the `-source-config` flag with the directory containing the original Zorvath root module that "
    "produced the state.",
    "Please provide the `-stack-config` flag with the directory containing the translated stacks component and "
    "deployment configuration that should receive the migrated state.",
    "Please provide the `-output` flag with the path where the translated stacks state artifact should be written.",
};

// Whether dir holds an entry that is no directory and whose name ends in
// one of the suffixes.
errors::Result<bool> directoryContainsAnySuffix(const std::string& dir, std::initializer_list<std::string_view> suffixes) {
  auto entries = osfs::ReadDir(dir);
  if (!entries.ok()) return entries.error();
  for (const auto& e : *entries) {
    if (e.IsDir) continue;
    for (auto s : suffixes)
      if (e.Name.ends_with(s)) return true;
  }
  // A directory without a match, an empty one included, gives false and not an error, so callers
  // can tell "nothing suitable here" from "could not be read".
  return false;
}

// Runs fn when it goes out of scope.
template <class F>
struct atExit {
  F fn;
  // Destructors are noexcept by default, so an exception leaving fn would terminate the program. A
  // copy of the object would run fn a second time, so it is meant to be built in place.
  ~atExit() { fn(); }
};
// Deduces F from the initialiser, because the type of a lambda cannot be written out by name.
template <class F>
atExit(F) -> atExit<F>;

}  // namespace

// Reports failure through diags and not through the result: on error it returns the path as given,
// so a caller can go on and collect further problems, but must look at diags before using the
// value. flag is the name without its dash, which the messages add.
std::string expandHomePath(const std::string& path, const std::string& flag, diagnostics::Diagnostics& diags) {
  auto expanded = migrate::ExpandUserPath(path);
  if (expanded.ok()) return *expanded;
  diags = diags.Append(diagnostics::Sourcelessf(
      diagnostics::Error, text::Sprintf("Failed to expand path for `-%s`", flag),
      "Could not resolve %q against the current user's home directory: %s", path, expanded.error().Text()));
  return path;
}

// Returns at the first problem, because each check relies on the one before it: the path exists,
// is a directory, can be listed and holds a configuration file. An empty result means that all of
// them passed.
diagnostics::Diagnostics validateSourceConfigDir(const std::string& dir) {
  auto info = osfs::Stat(dir);
  if (!info.ok()) {
    // Each failure of Stat ends up under this summary, not only a path that does not exist; the
    // appended error text gives the actual cause.
    return diagnostics::SourcelessError("Missing source configuration",
                    text::Sprintf("Expected source configuration directory %q to exist: %s", dir, info.error().Text()));
  }
  if (!info->IsDir())
    return diagnostics::SourcelessError("Invalid source configuration", text::Sprintf("Expected %q to be a directory.", dir));
  // Both suffixes are needed: "main.zv.json" ends in ".zv.json" but not in ".zv". Only the
  // directory's own entries count, so files in subdirectories do not satisfy the check.
  auto found = directoryContainsAnySuffix(dir, {".zv", ".zv.json"});
  if (!found.ok()) {
    return diagnostics::SourcelessError("Invalid source configuration",
                    text::Sprintf("Failed to read configuration directory %q: %s", dir, found.error().Text()));
  }
  if (!*found) {
    return diagnostics::SourcelessError("Invalid source configuration",
                    text::Sprintf("Expected source configuration directory %q to contain at least one .zv or .zv.json "
                                  "file.",
                                  dir));
  }
  return {};
}

// Stops early if the directory itself is unusable, but reports a lack of component files and a
// lack of deployment files together, so that both can be put right in one go.
diagnostics::Diagnostics validateStackConfigDir(const std::string& dir) {
  auto info = osfs::Stat(dir);
  if (!info.ok()) {
    return diagnostics::SourcelessError("Missing stacks configuration",
                    text::Sprintf("Expected stacks configuration directory %q to exist: %s", dir, info.error().Text()));
  }
  if (!info->IsDir())
    return diagnostics::SourcelessError("Invalid stacks configuration", text::Sprintf("Expected %q to be a directory.", dir));
  auto [components, diags] = migrate::ComponentFiles(dir);
  // If the component files could not be determined, an empty list proves nothing, so the "at least
  // one" message is not added on top of the real error.
  if (diags.HasErrors()) return diags;
  if (components.empty()) {
    diags = diags.Append(diagnostics::Sourcelessf(
        diagnostics::Error, "Invalid stacks configuration",
        "Expected stacks configuration directory %q to contain at least one .zvcomponent.vexl or .zvcomponent.json "
        "file.",
        dir));
  }
  auto found = directoryContainsAnySuffix(dir, {".zvdeploy.vexl", ".zvdeploy.json"});
  if (!found.ok()) {
    // Appended and not returned alone, so a missing component file reported just above is not
    // lost.
    diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Invalid stacks configuration",
                                                  "Failed to read configuration directory %q: %s", dir,
                                                  found.error().Text()));
  } else if (!*found) {
    diags = diags.Append(diagnostics::Sourcelessf(
        diagnostics::Error, "Invalid stacks configuration",
        "Expected stacks configuration directory %q to contain at least one .zvdeploy.vexl or .zvdeploy.json file.",
        dir));
  }
  // May still carry warnings from ComponentFiles when both kinds of file were found; callers
  // should ask HasErrors() and not test for an empty list.
  return diags;
}

// Goes from cheap checks to costlier ones: existence, kind, size, opening and then the version
// field. Passing means only that the file looks like a state file; its resources are not examined
// here.
diagnostics::Diagnostics validateZVStatePath(const std::string& path) {
  auto info = osfs::Stat(path);
  if (!info.ok()) {
    return diagnostics::SourcelessError("Missing Zorvath state file",
                    text::Sprintf("Expected Zorvath state file %q to exist: %s", path, info.error().Text()));
  }
  if (info->IsDir())
    return diagnostics::SourcelessError("Invalid Zorvath state file", text::Sprintf("Expected Zorvath state file %q to be a file.", path));
  // Past the readers' limit the translation could not read it: said now,
  // before a byte is read.
  if (info->IsRegular() && info->Size > osfs::kReadLimit) {
    // No read has been tried yet, so the error is built by hand, as a path error for reading this
    // file that carries the size and the limit. A file of exactly kReadLimit bytes is still
    // accepted.
    const errors::Error big = errors::NewPathError("read", path, errors::Error(std::make_shared<osfs::TooLargeError>(info->Size, osfs::kReadLimit)));
    return diagnostics::SourcelessError("Unreadable Zorvath state file",
                    text::Sprintf("Could not read Zorvath state file %q: %s", path, big.Text()));
  }
  // Only a regular file is opened: a FIFO would block the check for ever.
  auto f = osfs::OpenRegular(path);
  if (!f.ok()) {
    return diagnostics::SourcelessError("Unreadable Zorvath state file",
                    text::Sprintf("Could not read Zorvath state file %q: %s", path, f.error().Text()));
  }
  // There are three outcomes to tell apart: an error if the content could not be read as JSON, an
  // empty optional if there is no usable version, and otherwise the number.
  auto version = translatestate::readStateVersion(*f);
  if (!version.ok()) {
    return diagnostics::SourcelessError("Invalid Zorvath state file", text::Sprintf("Expected Zorvath state file %q to be valid JSON: %s",
                                                                path, version.error().Text()));
  }
  // *version is the optional inside the result and **version the number inside that, so the first
  // test must come first to keep the second dereference valid. A version of 4 passes; 0, -1 or
  // none at all is refused.
  if (!version->has_value() || **version <= 0) {
    return diagnostics::SourcelessError("Invalid Zorvath state file",
                    text::Sprintf("Expected Zorvath state file %q to include a valid top-level version field.", path));
  }
  return {};
}

std::string MigrateTranslateState::Synopsis() {
  return "Translate a traditional `.zvstate` file into a stacks state artifact";
}

std::string MigrateTranslateState::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] migrate translate-state <options>\n"
      "\n"
      "  Translate traditional .zvstate files into local Zorvath Stacks\n"
      "  state artifacts using the original configuration and a translated\n"
      "  stacks configuration.\n"
      "\n"
      "  By default, the command reads a migration manifest to translate state\n"
      "  for all deployments. Use the explicit flags below for ad-hoc\n"
      "  single-deployment translation without a manifest.\n"
      "\n"
      "Options:\n"
      "\n"
      "  -migrate-manifest      The path to the migration manifest.\n"
      "                         Defaults to \"migrate-manifest.json\".\n"
      "\n"
      "  -zvstate               The path to the traditional .zvstate file to\n"
      "                         translate.\n"
      "\n"
      "  -source-config         The directory containing the original Zorvath root\n"
      "                         module that produced the state.\n"
      "\n"
      "  -stack-config          The directory containing the translated stacks\n"
      "                         component and deployment configuration that should\n"
      "                         receive the migrated state.\n"
      "\n"
      "  -output                The path where the translated stacks state artifact\n"
      "                         should be written.\n"
      "\n"
      "  -json                  Output results in JSON format.\n"
      "\n",
      kMigrateGlobalOptionsHelp,
  });
}

int MigrateTranslateState::Run(std::vector<std::string> args) {
  auto& fs = Meta->Flags.FlagSet;
  MigrateTranslateStateCmdFlags flags;
  // No default file name is registered, because an empty value has to mean "not given" for the
  // choice of mode below.
  fs.StringVar(&flags.migrateManifestPath, "migrate-manifest", "",
               "The path to the migration manifest for bulk translation.");
  fs.StringVar(&flags.zvstatePath, "zvstate", "", "The path to the traditional `.zvstate` file to translate.");
  fs.StringVar(&flags.sourceConfig, "source-config", "",
               "The directory containing the original Zorvath root module that produced the state.");
  fs.StringVar(&flags.stackConfig, "stack-config", "",
               "The directory containing the translated stacks component and deployment configuration that should "
               "receive the migrated state.");
  fs.StringVar(&flags.outputPath, "output", "",
               "The path where the translated stacks state artifact should be written.");
  fs.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  // flags goes in by reference, so that the body sees the values parsed after this point.
  return Meta->Execute(args, [this, &flags, args](context::Context ctx, qvlog::LoggerPtr logger,
                                                  std::shared_ptr<format::View> view,
                                                  std::shared_ptr<configs::Files> files) {
    logger->Trace("Executing `zorvath stacks migrate translate-state`", "args", args);
    bool anyPath = false;
    for (const auto& p : flags.paths()) anyPath = anyPath || !p.empty();
    // The default manifest applies only when nothing was asked for. With no options the mode is
    // the manifest one; with only `-output x` the path stays empty and the three other flags are
    // reported as missing; with `-migrate-manifest m -output x` both are set and the conflict is
    // reported later.
    if (flags.migrateManifestPath.empty() && !anyPath) flags.migrateManifestPath = "migrate-manifest.json";
    return executeTranslateState(ctx, std::move(logger), std::move(view), std::move(files), flags);
  });
}

// Works in two halves: the first fills sourceDir, stackDir and jobs according to the mode, and the
// second runs the jobs without caring where they came from, apart from telling the progress view.
// Returns 1 for bad input, a translator that could not be built or at least one failed job.
int MigrateTranslateState::executeTranslateState(const context::Context& ctx, qvlog::LoggerPtr logger,
                                                 std::shared_ptr<format::View> view,
                                                 std::shared_ptr<configs::Files> files,
                                                 const MigrateTranslateStateCmdFlags& flags) {
  diagnostics::Diagnostics diags;
  // Tests and reports in one call: it renders only when there is an error, and the caller then
  // returns at once. Warnings stay in diags until the validation is over, so nothing is rendered
  // twice.
  auto failed = [&]() {
    if (!diags.HasErrors()) return false;
    format::RenderMigrateDiagnostics(view, files, flags.json, diags);
    return true;
  };

  const bool manifestMode = !flags.migrateManifestPath.empty();
  std::string sourceDir, stackDir;
  std::vector<translateStateDeployment> jobs;
  const auto paths = flags.paths();
  if (manifestMode) {
    // 1.
    std::string conflicting;
    for (size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].empty()) continue;
      // Names all the conflicting flags at once: with -zvstate and -output set, the text becomes
      // "-zvstate, -output".
      conflicting += (conflicting.empty() ? "-" : ", -") + std::string(kPathFlags[i]);
    }
    if (!conflicting.empty()) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Error, "Conflicting flags",
          "The -migrate-manifest flag cannot be used with %s. Use -migrate-manifest for manifest-driven bulk "
          "translation, or use the explicit flags for single-deployment translation.",
          conflicting));
    }
    if (failed()) return 1;
    // 2. and 3.
    std::string manifestPath = expandHomePath(flags.migrateManifestPath, "migrate-manifest", diags);
    if (failed()) return 1;
    auto loaded = manifest::LoadAndValidate(manifestPath);
    diags = diags.Append(loaded.Diags);
    if (failed()) return 1;
    if (loaded.Manifest == nullptr) return 1;  // LoadAndValidate reports an error whenever it gives none
    // 4. and 5.
    const auto& m = *loaded.Manifest;
    // Paths in the manifest are resolved against its BaseDir, so they do not depend on the
    // directory the command is run from.
    sourceDir = migrate::ResolvePath(loaded.BaseDir, m.SourceConfiguration);
    stackDir = migrate::ResolvePath(loaded.BaseDir, m.StacksConfiguration);
    for (const auto& d : m.Deployments) {
      if (d == nullptr || d->State == nullptr) continue;  // refused by the manifest's validation
      // The fields are filled by position: the name, the state to read and the artifact to write.
      // Swapping the last two would make the job read from its output path.
      jobs.push_back({d->Name, migrate::ResolvePath(loaded.BaseDir, d->State->ZVState),
                      migrate::ResolvePath(loaded.BaseDir, d->State->ZVStackState)});
    }
  } else {
    // 1. and 2.: the missing flags first, then the failed expansions.
    diagnostics::Diagnostics expansions;
    std::array<std::string, 4> values;
    // An empty path is not expanded but left empty, so that the next loop reports it as a missing
    // flag and not as a failed expansion.
    for (size_t i = 0; i < paths.size(); ++i)
      values[i] = paths[i].empty() ? "" : expandHomePath(paths[i], kPathFlags[i], expansions);
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i].empty()) continue;
      // There is no early exit, so a user who gave only -zvstate learns of the three other flags
      // in one run.
      diags = diags.Append(diagnostics::Sourceless(
          diagnostics::Error, text::Sprintf("Missing required flag `-%s`", kPathFlags[i]), kMissingFlagDetails[i]));
    }
    diags = diags.Append(expansions);
    if (failed()) return 1;
    // 3.
    for (size_t i = 0; i < values.size(); ++i) {
      // The values are made absolute before the checks, so the validators' messages and the
      // translator use the same full paths. A failure leaves the value as it was, and the loop
      // goes on to report the other flags too.
      auto abs = osfs::Abs(values[i]);
      if (abs.ok()) {
        values[i] = *abs;
        continue;
      }
      diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error,
                                                    text::Sprintf("Invalid path for `-%s`", kPathFlags[i]),
                                                    "Failed to resolve %q to an absolute path: %s", values[i],
                                                    abs.error().Text()));
    }
    if (!diags.HasErrors()) {
      // All three validators run, so a bad source directory does not hide a bad state file. The
      // indexes follow kPathFlags, which is why the state file is values[0] although it is passed
      // last. The output path, values[3], is not checked here.
      diags = diags.Append(validateSourceConfigDir(values[1]), validateStackConfigDir(values[2]),
                           validateZVStatePath(values[0]));
    }
    if (failed()) return 1;
    // 4.
    sourceDir = values[1];
    stackDir = values[2];
    // Without a manifest there is no deployment name to use, so the single job gets a fixed one
    // for the progress output and its diagnostics.
    jobs.push_back({"default", values[0], values[3]});
  }

  // Running the jobs.
  if (!diags.empty()) format::RenderMigrateDiagnostics(view, files, flags.json, diags);
  logger->Debug("Validated translate-state inputs", "source_config_dir", sourceDir, "stack_config_dir", stackDir,
                "deployments", jobs.size());

  // One translator serves all the jobs, because they share the same source and stack directories;
  // only the state and output paths differ between them.
  auto [translator, built] =
      translatestate::NewDeploymentTranslator(ctx, Meta->Client, sourceDir, stackDir, Meta->StartDirectory);
  // This return lies before the guard below, so Close() is never called through a null pointer.
  if (translator == nullptr || built.HasErrors()) {
    format::RenderMigrateDiagnostics(view, files, flags.json, built);
    return 1;
  }
  // Closed whenever the body returns from here, after the summary; what
  // closing reports never changes the exit code.
  atExit closeTranslator{[&, t = translator.get()] {
    // The guard is declared after translator, and locals are destroyed in reverse order, so t
    // still points to a live object when this runs. It also covers a return added later between
    // here and the end.
    diagnostics::Diagnostics closed = t->Close();
    if (!closed.empty()) format::RenderMigrateDiagnostics(view, files, flags.json, closed);
  }};

  auto progress = format::NewTranslateStateProgress(view, flags.json, manifestMode);
  progress->Started(static_cast<int64_t>(jobs.size()));
  int64_t succeeded = 0, failedJobs = 0;
  for (const auto& job : jobs) {
    // Each job announced here ends in exactly one DeploymentCompleted or DeploymentFailed, and
    // adds to exactly one of the two counters.
    progress->DeploymentStarted(job.name);
    auto [result, jobDiags] = translator->Translate(ctx, job.zvstatePath, job.outputPath);
    // Success needs both a result and no errors. A result that comes with an error counts as
    // failed, and so does a missing result without any diagnostics.
    if (!jobDiags.HasErrors() && result.has_value()) {
      // Warnings of a successful job are shown before its completion line and under its name, so
      // they can be told apart from those of other jobs.
      if (!jobDiags.empty()) format::RenderDeploymentDiagnostics(view, files, flags.json, job.name, jobDiags);
      progress->DeploymentCompleted(job.name, result->StateSummary());
      ++succeeded;
    } else {
      progress->DeploymentFailed(job.name);
      format::RenderDeploymentDiagnostics(view, files, flags.json, job.name, jobDiags);
      ++failedJobs;
    }
  }
  // The two counts add up to jobs.size(). With three jobs of which the second fails, the third
  // still runs, the summary gets 2 and 1, and the exit code is 1; nothing here undoes what the
  // other two have written.
  progress->Summary(succeeded, failedJobs);
  return failedJobs > 0 ? 1 : 0;
}

CommandResult Meta::MigrateTranslateState() { return makeCommand<commands::MigrateTranslateState>(shared_from_this()); }

}  // namespace commands
