// Reading and checking the migrate manifest: Load decodes the file,
// ValidateSchema checks its own structure, ValidateFilesystem checks it
// against the disk, and LoadAndValidate runs all three as every migrate
// command that reads a manifest does.
//
// Example:
//   auto res = manifest::LoadAndValidate("migrate-manifest.json");
//   if (res.Diags.HasErrors()) { view.Diagnostics(res.Diags); return 1; }
//   auto dir = migrate::ResolvePath(res.BaseDir, res.Manifest->StacksConfiguration);
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "internal/client/migrate_manifest.h"
#include "internal/diagnostics/diagnostics.h"

namespace manifest {

// The manifest at path, or none with exactly one error diagnostic.
std::pair<std::shared_ptr<client::MigrateManifest>, diagnostics::Diagnostics> Load(const std::string& path);

struct LoadAndValidateResult {
  std::shared_ptr<client::MigrateManifest> Manifest;  // none when loading or the schema failed
  std::string BaseDir;                                // the manifest's directory
  std::string StateVersion;  // the one tool version of all state files; empty after any error
  diagnostics::Diagnostics Diags;
};
LoadAndValidateResult LoadAndValidate(const std::string& path);

// The manifest's own structure; every check runs, in a fixed order. No
// manifest gives no diagnostics.
diagnostics::Diagnostics ValidateSchema(const client::MigrateManifest* m);

// The directories and state files the manifest names, resolved against
// baseDir; for a manifest that passed ValidateSchema. Also gives the tool
// version shared by all state files (empty when they differ or anything
// failed).
std::pair<diagnostics::Diagnostics, std::string> ValidateFilesystem(const client::MigrateManifest& m,
                                                                    const std::string& baseDir);

}  // namespace manifest
