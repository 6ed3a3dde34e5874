/*
 * Loads a migrate manifest, checks it and reports the outcome as styled text or as JSON. Run
 * registers the flags and hands Meta a callback, which settles the path, validates the manifest
 * and prints either the diagnostics or one success message. The exit code is 1 when the
 * diagnostics hold an error, else 0.
 */
#include "commands/migrate_validate_manifest.h"

#include "commands/help.h"
#include "internal/format/event.h"
#include "internal/format/json_error.h"
#include "internal/format/validate.h"
#include "internal/migrate/manifest/manifest.h"
#include "internal/migrate/migrate.h"
#include "platform/text/format.h"

namespace commands {

// If the event cannot be marshalled, a small error object is assembled by hand, with the error
// text escaped, so the caller still gets JSON to print.
std::string validateManifestJSONMessage(std::string_view type, std::string_view message, std::string_view inputPath,
                                        const timing::Clock& clock) {
  auto line = format::EventLine(clock, "info", message, type)
                  .FormatVersion()
                  .Set("input_path", json::Value(std::string(inputPath)))
                  .Marshal();
  if (!line.ok()) {
    return text::Sprintf("{\"error\":\"failed to marshal validate-manifest message: %s\"}",
                         format::JSONEscaped(line.error().Text()));
  }
  return *line;
}

std::string MigrateValidateManifest::Synopsis() { return "Validate a migrate manifest"; }

std::string MigrateValidateManifest::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] migrate validate-manifest <options>\n"
      "\n"
      "  Validate a migrate manifest and its expected filesystem layout.\n"
      "\n"
      "Options:\n"
      "\n"
      "  -migrate-manifest   The path to the migrate manifest to validate.\n"
      "                      Defaults to \"migrate-manifest.json\".\n"
      "\n"
      "  -json               Output results in JSON format.\n"
      "\n",
      kMigrateGlobalOptionsHelp,
  });
}

int MigrateValidateManifest::Run(std::vector<std::string> args) {
  auto& fs = Meta->Flags.FlagSet;
  MigrateValidateManifestCmdFlags flags;
  fs.StringVar(&flags.migrateManifestPath, "migrate-manifest", "", "The path to the migrate manifest to validate.");
  fs.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  // The callback refers to the local flags, so it sees the values parsed from args; it must
  // therefore finish before Run returns. Args is copied for the trace line.
  return Meta->Execute(args, [&flags, args](context::Context, qvlog::LoggerPtr logger,
                                            std::shared_ptr<format::View> view, std::shared_ptr<configs::Files> files) {
    logger->Trace("Executing `zorvath stacks migrate validate-manifest`", "args", args);
    // 1. A path that cannot be expanded is read as given, and fails there.
    std::string path = migrate::DefaultManifestFile(flags.migrateManifestPath);
    if (auto expanded = migrate::ExpandUserPath(path); expanded.ok()) path = *expanded;
    // 2. and 3.
    auto validateView = format::NewValidateView(flags.json, view, files);
    auto loaded = manifest::LoadAndValidate(path);
    // 4.
    if (loaded.Diags.HasErrors()) {
      validateView->Diagnostics(loaded.Diags);
      // The closing hint is plain styled text, so it is left out in JSON mode, where it would
      // break up the JSON output.
      if (!flags.json) {
        view->Output("[red][bold]Migrate manifest is invalid.[reset] Fix the errors above and run validate-manifest "
                     "again.");
      }
      return 1;
    }
    // 5.
    if (flags.json) {
      // Reports the path after defaulting and expansion, that is, the one actually loaded, not the
      // raw flag value.
      view->OutputJSON(validateManifestJSONMessage("validate_manifest_success", "Validate-manifest succeeded", path));
    } else {
      view->Output("[green][bold]Migrate manifest is valid.[reset]");
    }
    return 0;
  });
}

// The type needs its namespace here: inside a Meta member the bare name would find this factory
// method instead. Meta must already be owned by a shared_ptr for shared_from_this to work.
CommandResult Meta::MigrateValidateManifest() {
  return makeCommand<commands::MigrateValidateManifest>(shared_from_this());
}

}  // namespace commands
