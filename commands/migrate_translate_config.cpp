/*
 * Carries a root module through a straight pipeline to a stack directory: load the manifest,
 * resolve its paths, inspect the module, classify the inputs, generate the two files, write them
 * and report. Each stage uses the results of those before it, so an error ends the run at the end
 * of its stage. WriteStack is called only after the generators have succeeded. Warnings collect in
 * the same list as errors and are shown either with the error that stops the run or just before
 * the final summary.
 */
#include "commands/migrate_translate_config.h"

#include "commands/help.h"
#include "internal/format/migrate.h"
#include "internal/migrate/manifest/manifest.h"
#include "internal/migrate/migrate.h"
#include "internal/migrate/translateconfig/classify.h"
#include "internal/migrate/translateconfig/component.h"
#include "internal/migrate/translateconfig/deployment.h"
#include "internal/migrate/translateconfig/guidance.h"
#include "internal/migrate/translateconfig/inspect.h"
#include "internal/migrate/translateconfig/oidc_guidance.h"
#include "internal/migrate/translateconfig/stack.h"
#include "platform/slashpath/slashpath.h"

namespace commands {

// Makes the paths in a manifest independent of where the command is started from. With the
// directory "m", "./stack-config" becomes "m/stack-config" and "../app" becomes "app", while
// "/srv//app" ignores the directory and becomes "/srv/app".
std::string resolveManifestRelPath(std::string_view manifestDir, std::string_view path) {
  if (path.starts_with("/")) return slashpath::Clean(path);
  return slashpath::Join({manifestDir, path});
}

std::string MigrateTranslateConfig::Synopsis() {
  return "Translate a traditional Zorvath root module into a stacks configuration";
}

std::string MigrateTranslateConfig::Help() {
  return helpText({
      "Usage: zorvath stacks [global options] migrate translate-config <options>\n"
      "\n"
      "  Translate a traditional Zorvath root module into a Zorvath Stacks\n"
      "  configuration layout. Uses the migration manifest to identify the source\n"
      "  module, output directory, and deployment inputs.\n"
      "\n"
      "  Produces a stacks configuration directory containing a component definition,\n"
      "  deployment definitions, and a copy of the source module. The output directory\n"
      "  is determined by the manifest's stacks_configuration path.\n"
      "\n"
      "  When the manifest records dynamic provider credential (OIDC) usage, the\n"
      "  generated deployment file includes comment guidance describing the\n"
      "  identity_token blocks, deployment inputs, and provider configuration needed to\n"
      "  set up OIDC manually in the stack. Tagged credentials are matched to source\n"
      "  provider aliases where possible; unmatched tags are flagged for manual\n"
      "  mapping.\n"
      "\n"
      "Options:\n"
      "\n"
      "  -migrate-manifest      The path to the migrate manifest.\n"
      "                         Defaults to \"migrate-manifest.json\".\n"
      "\n"
      "  -root-component-name   The name to use for the root component in the\n"
      "                         generated stacks configuration.\n"
      "                         Defaults to \"workspace\".\n"
      "\n"
      "  -json                  Output results in JSON format.\n"
      "\n",
      kMigrateGlobalOptionsHelp,
  });
}

int MigrateTranslateConfig::Run(std::vector<std::string> args) {
  auto& fs = Meta->Flags.FlagSet;
  MigrateTranslateConfigCmdFlags flags;
  fs.StringVar(&flags.migrateManifestPath, "migrate-manifest", "", "The path to the migrate manifest.");
  fs.StringVar(&flags.rootComponentName, "root-component-name", "workspace", "The name for the root component.");
  fs.BoolVar(&flags.json, "json", false, "Output results in JSON format.");
  return Meta->Execute(args, [this, &flags, args](context::Context, qvlog::LoggerPtr logger,
                                                  std::shared_ptr<format::View> view,
                                                  std::shared_ptr<configs::Files> files) {
    logger->Trace("Executing `zorvath stacks migrate translate-config`", "args", args);
    // The default is applied inside the body because the option's value is not known until the
    // arguments have been parsed.
    flags.migrateManifestPath = migrate::DefaultManifestFile(flags.migrateManifestPath);
    return executeTranslateConfig(std::move(logger), std::move(view), std::move(files), flags);
  });
}

int MigrateTranslateConfig::executeTranslateConfig(qvlog::LoggerPtr logger, std::shared_ptr<format::View> view,
                                                   std::shared_ptr<configs::Files> files,
                                                   const MigrateTranslateConfigCmdFlags& flags) {
  diagnostics::Diagnostics diags;
  // Sees diags by reference, so a call renders everything gathered up to that moment, earlier
  // warnings included. Its result is the exit code, which lets a step end with `return fail()`.
  auto fail = [&]() {
    format::RenderMigrateDiagnostics(view, files, flags.json, diags);
    return 1;
  };
  // For the steps that return a plain error instead of diagnostics. The error's text is wrapped
  // under a summary and takes the same way out, so -json applies to it as well.
  auto failWith = [&](const char* summary, const errors::Error& err) {
    diags = diags.Append(diagnostics::Sourceless(diagnostics::Error, summary, err.Text()));
    return fail();
  };

  // 1. A path that cannot be expanded is read as given.
  std::string manifestPath = flags.migrateManifestPath;
  if (auto expanded = migrate::ExpandUserPath(manifestPath); expanded.ok()) manifestPath = *expanded;

  // 2.
  const std::string& name = flags.rootComponentName;
  // Checked before the manifest is even opened, because the name goes into the source reference,
  // the component file and the written stack.
  if (auto err = translateconfig::ValidateComponentName(name); !err.ok()) return failWith("Invalid component name", err);

  // 3.
  auto loaded = manifest::LoadAndValidate(manifestPath);
  diags = diags.Append(loaded.Diags);
  // The null test stands beside the error test because the manifest is dereferenced on the next
  // line. Warnings from loading stay in diags for a later report.
  if (diags.HasErrors() || loaded.Manifest == nullptr) return fail();
  // m only refers to the manifest held by loaded, so loaded has to live until the summary is
  // built.
  const auto& m = *loaded.Manifest;

  // 4. and 5.
  std::string sourceDir = resolveManifestRelPath(loaded.BaseDir, m.SourceConfiguration);
  std::string outputDir = resolveManifestRelPath(loaded.BaseDir, m.StacksConfiguration);
  logger->Debug("Validated manifest for translate-config", "manifest_path", manifestPath, "component_name", name,
                "source_dir", sourceDir, "output_dir", outputDir, "deployments", m.Deployments.size());

  // 6.
  auto sourceRef = translateconfig::ComponentSourceRef(sourceDir, outputDir, name);
  if (!sourceRef.ok()) return failWith("Invalid path configuration", sourceRef.error());

  // 7.
  logger->Debug("Inspecting source module", "source_dir", sourceDir);
  auto [insp, inspDiags] = translateconfig::InspectRootModule(sourceDir);
  diags = diags.Append(inspDiags);
  if (diags.HasErrors() || insp == nullptr) return fail();

  // 8.
  logger->Debug("Classifying deployment inputs");
  // The component file, the deployment file and the closing guidance are all built from this one
  // classification, which keeps them in agreement about the inputs.
  auto [cls, clsDiags] = translateconfig::Classify(*insp, m.Deployments);
  diags = diags.Append(clsDiags);
  if (diags.HasErrors()) return fail();

  // 9. Every generator runs, so that all their errors come in one report.
  logger->Debug("Generating stacks configuration files", "component_source", *sourceRef, "component_name", name);
  auto [componentFile, compDiags] = translateconfig::GenerateComponentFile(name, *sourceRef, *insp, cls);
  diags = diags.Append(compDiags);
  std::vector<std::string> names;
  for (const auto& d : m.Deployments) {
    // The names keep the manifest's order. The null test only guards the dereference.
    if (d != nullptr) names.push_back(d->Name);
  }
  // The result is used twice: for the comments in the deployment file and again for the guidance
  // in the summary.
  auto [oidcConfigs, oidcDiags] = translateconfig::BuildOIDCGuidance(insp.get(), m.Deployments);
  diags = diags.Append(oidcDiags);
  auto [deploymentFile, deplDiags] = translateconfig::GenerateDeploymentFile(cls, names, oidcConfigs);
  diags = diags.Append(deplDiags);
  // The one check for all three generators. The optional is tested too, because it is dereferenced
  // when the stack is written.
  if (diags.HasErrors() || !deploymentFile.has_value()) return fail();

  // 10. and 11.
  logger->Debug("Writing translated stack", "output_dir", outputDir);
  // sourceDir is needed again here because the module itself is copied into the stack. The
  // returned paths name the files for the summary.
  auto paths = translateconfig::WriteStack(outputDir, name, sourceDir, componentFile, *deploymentFile,
                                           insp->AliasesByProvider(), loaded.StateVersion);
  if (!paths.ok()) return failWith("Failed to write translated stack", paths.error());

  // 12.
  if (!diags.empty()) format::RenderMigrateDiagnostics(view, files, flags.json, diags);
  // No error can be left in diags at this point, so what was just rendered were warnings, and the
  // run still ends with 0. The file names come from WriteStack and are not composed again here.
  // The count is cast because brace initialisation does not allow a size_t variable to narrow
  // silently to a signed type.
  format::TranslateConfigSummary summary{
      .OutputDir = outputDir,
      .ComponentFile = paths->ComponentFile,
      .DeploymentFile = paths->DeploymentFile,
      .ComponentName = name,
      .DeploymentCount = static_cast<int64_t>(m.Deployments.size()),
      .Guidance = translateconfig::BuildGuidance(&cls, oidcConfigs, insp->Outputs),
  };
  format::NewTranslateConfigView(flags.json, view)->Success(summary);
  return 0;
}

CommandResult Meta::MigrateTranslateConfig() { return makeCommand<commands::MigrateTranslateConfig>(shared_from_this()); }

}  // namespace commands
