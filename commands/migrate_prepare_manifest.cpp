/*
 * Turns workspace ids from the command line into state files and a manifest that refers to them.
 * Run registers the options and passes the parsed values to executePrepareManifest, which expands
 * paths, checks the flags, verifies the workspaces, downloads their states and writes the manifest
 * last. Each stage starts only if no error has been recorded so far. One diagnostics list runs
 * through all the stages; it is rendered once at the end and decides the exit code.
 */
#include "commands/migrate_prepare_manifest.h"

#include "commands/help.h"
#include "commands/migrate_translate_state.h"
#include "internal/format/migrate.h"
#include "internal/migrate/migrate.h"
#include "internal/migrate/preparemanifest/preparemanifest.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace commands {

diagnostics::Diagnostics validatePrepareManifestFlags(std::vector<std::string>& workspaceIDs, const std::string&,
                                         const std::string& sourceConfig, const std::string& stackConfig, bool) {
  diagnostics::Diagnostics diags;
  // 1.
  if (workspaceIDs.empty()) {
    diags = diags.Append(diagnostics::Sourceless(
        diagnostics::Error, "Missing workspace IDs",
        "Provide one or more QCP Zorvath workspace IDs as positional arguments. Each workspace becomes a deployment "
        "entry in the generated migrate manifest."));
  }
  // 2.
  for (auto& id : workspaceIDs) {
    // The trim comes before both tests, so " ws-a " is kept as "ws-a", while an id of only spaces
    // becomes "" and is reported as empty, not as lacking the prefix.
    id = std::string(strings::TrimSpace(id));
    if (id.empty()) {
      diags = diags.Append(diagnostics::Sourceless(
          diagnostics::Error, "Empty workspace ID",
          "Workspace IDs passed to `migrate prepare-manifest` must be non-empty strings."));
    } else if (!id.starts_with("ws-")) {
      // The loop goes on after a bad id, so "a", "ws-b" and "c" give two errors in one report.
      // Only the prefix is tested here; whether the workspace exists is not known until Verify.
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Error, "Invalid workspace ID",
          "Workspace IDs passed to `migrate prepare-manifest` must begin with the `ws-` prefix used by QCP Zorvath. "
          "Got %q.",
          id));
    }
  }
  // 3. and 4.
  if (strings::TrimSpace(sourceConfig).empty()) {
    // Leaving the option out gives "./source-config", which is not blank, so omission alone does
    // not lead here.
    diags = diags.Append(diagnostics::Sourceless(diagnostics::Error, "Invalid value for `-source-config`",
                                                 "`-source-config` must be a non-empty directory path."));
  }
  if (strings::TrimSpace(stackConfig).empty()) {
    diags = diags.Append(diagnostics::Sourceless(diagnostics::Error, "Invalid value for `-stack-config`",
                                                 "`-stack-config` must be a non-empty directory path."));
  }
  return diags;
}

std::string MigratePrepareManifest::Synopsis() { return "Prepare a migrate manifest from QCP Zorvath workspaces"; }

std::string MigratePrepareManifest::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] migrate prepare-manifest [options] <workspace-id>...\n"
      "\n"
      "  Prepare a migrate manifest and download the supporting state files for one\n"
      "  or more QCP Zorvath workspaces. Each <workspace-id> becomes a deployment\n"
      "  entry in the manifest. The command also creates the conventional directory\n"
      "  layout the rest of the migrate workflow expects.\n"
      "\n"
      "  Dynamic provider credentials (OIDC) configured on a workspace through\n"
      "  ZVC_<PROVIDER>_* environment variables are detected and recorded on each\n"
      "  deployment so that \"migrate translate-config\" can emit setup guidance. This\n"
      "  command fails if a workspace uses dynamic provider credentials that Zorvath\n"
      "  Stacks cannot support: Ombrel, Ombrel-backed, or QCP Ombrel Secrets-backed\n"
      "  credentials, or plan-specific / apply-specific identities (Stacks deployments\n"
      "  use a single run identity).\n"
      "\n"
      "Options:\n"
      "\n"
      "  -migrate-manifest   The path to the migrate manifest file to write.\n"
      "                      Defaults to \"migrate-manifest.json\".\n"
      "\n"
      "  -source-config      The directory the manifest will reference as the\n"
      "                      original Zorvath source configuration. Defaults to\n"
      "                      \"./source-config\".\n"
      "\n"
      "  -stack-config       The directory the manifest will reference as the\n"
      "                      translated stacks configuration. Defaults to\n"
      "                      \"./stack-config\".\n"
      "\n"
      "  -json               Output results in JSON format.\n"
      "\n",
      kMigrateGlobalOptionsHelp,
  });
}

int MigratePrepareManifest::Run(std::vector<std::string> args) {
  auto& fs = Meta->Flags.FlagSet;
  MigratePrepareManifestCmdFlags flags;
  // The default is empty here, unlike those of the two directories, because
  // migrate::DefaultManifestFile supplies the file name later.
  fs.StringVar(&flags.migrateManifestPath, "migrate-manifest", "", "The path to the migrate manifest file to write.");
  fs.StringVar(&flags.sourceConfigDir, "source-config", "./source-config",
               "The directory the manifest will reference as the original Zorvath source configuration.");
  fs.StringVar(&flags.stackConfigDir, "stack-config", "./stack-config",
               "The directory the manifest will reference as the translated stacks configuration.");
  fs.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  // flags is captured by reference because the flag set writes through the pointers registered
  // above. A copy made here, before Execute has the arguments, would hold only the defaults. args,
  // in contrast, is copied for the trace.
  return Meta->Execute(args, [this, &flags, args](context::Context ctx, qvlog::LoggerPtr logger,
                                                  std::shared_ptr<format::View> view,
                                                  std::shared_ptr<configs::Files> files) {
    logger->Trace("Executing `zorvath stacks migrate prepare-manifest`", "args", args);
    // What remains after the options is taken as the ids: `-json ws-a ws-b` leaves ws-a and ws-b.
    // This must be read inside the body, once the arguments have been parsed.
    flags.workspaceIDs = Meta->Flags.FlagSet.Args();
    return executePrepareManifest(ctx, std::move(logger), std::move(view), std::move(files), flags);
  });
}

// Takes flags by value because it rewrites the paths and lets the validation trim the ids in its
// own copy. Warnings do not hold up any stage; the gates ask only for errors.
int MigratePrepareManifest::executePrepareManifest(const context::Context& ctx, qvlog::LoggerPtr logger,
                                                   std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files,
                                                   MigratePrepareManifestCmdFlags flags) {
  // 1. and 2.
  diagnostics::Diagnostics expansions;
  // Expansion errors are gathered apart and appended after the flag checks, so that the report
  // begins with the problems of the ids. The default name is filled in before the expansion. On
  // failure expandHomePath returns the path unchanged, so the checks still have a value to work
  // on.
  flags.migrateManifestPath =
      expandHomePath(migrate::DefaultManifestFile(flags.migrateManifestPath), "migrate-manifest", expansions);
  flags.sourceConfigDir = expandHomePath(flags.sourceConfigDir, "source-config", expansions);
  flags.stackConfigDir = expandHomePath(flags.stackConfigDir, "stack-config", expansions);
  // 3.
  diagnostics::Diagnostics diags = validatePrepareManifestFlags(flags.workspaceIDs, flags.migrateManifestPath,
                                                   flags.sourceConfigDir, flags.stackConfigDir, flags.json)
                          .Append(expansions);
  // 4.
  if (!diags.HasErrors()) {
    // Created only once the flags have passed, so a malformed id leads to no progress output and
    // no request to the service.
    auto progress = format::NewPrepareManifestView(flags.json, view);
    logger->Debug("Verifying prepare-manifest workspaces", "workspace_ids", flags.workspaceIDs, "migrate_manifest",
                  flags.migrateManifestPath, "source_config", flags.sourceConfigDir, "stack_config",
                  flags.stackConfigDir);
    // The client is dereferenced here, so Meta must have one by the time the body runs.
    client::Client& service = *Meta->ZVEClient;
    auto [verified, verifyDiags] = preparemanifest::Verify(ctx, service, flags.workspaceIDs, progress.get());
    diags = diags.Append(verifyDiags);
    // Every file written is checked before the first: no state is
    // downloaded for a manifest that could not be written.
    if (!diags.HasErrors()) diags = diags.Append(preparemanifest::CheckManifestTarget(flags.migrateManifestPath));
    if (!diags.HasErrors()) {
      logger->Debug("Assembling manifest and downloading state files");
      // Assemble gets the same trimmed ids that Verify saw, along with its result. The manifest's
      // own directory is passed as the place for the downloads: for "m/migrate-manifest.json" the
      // states go beneath "m".
      auto [manifest, assembleDiags] =
          preparemanifest::Assemble(ctx, service, flags.workspaceIDs, flags.sourceConfigDir, flags.stackConfigDir,
                                    verified, migrate::DirOf(flags.migrateManifestPath), progress.get());
      diags = diags.Append(assembleDiags);
      if (!diags.HasErrors()) {
        logger->Debug("Writing manifest", "path", flags.migrateManifestPath);
        // The manifest is dereferenced only after Assemble has reported no error. The result of
        // the write is held separately, so the success message depends on the write itself and the
        // warnings of earlier stages do not suppress it.
        diagnostics::Diagnostics written = preparemanifest::Write(*manifest, flags.migrateManifestPath);
        diags = diags.Append(written);
        if (!written.HasErrors()) progress->Success(flags.migrateManifestPath);
      }
    }
  }
  // 5. and 6.
  if (!diags.empty()) format::RenderMigrateDiagnostics(view, files, flags.json, diags);
  // Warnings alone have been rendered by now but leave the code at 0.
  return diags.HasErrors() ? 1 : 0;
}

// The command shares ownership of Meta, so Meta must already be held by a shared_ptr; otherwise
// shared_from_this() throws.
CommandResult Meta::MigratePrepareManifest() {
  return makeCommand<commands::MigratePrepareManifest>(shared_from_this());
}

}  // namespace commands
