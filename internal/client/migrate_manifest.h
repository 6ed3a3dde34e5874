// The migrate manifest: the one file that ties the migrate commands
// together (which workspaces become which deployments, with their inputs,
// state file paths and dynamic credentials), and its JSON form.
//
// Example:
//   auto m = client::UnmarshalMigrateManifest(bytes);
//   if (!m.ok()) return report(m.error());
//   std::string text = client::MarshalMigrateManifest(**m);  // the file's form
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace zve {
struct Variable;
struct Workspace;
}  // namespace zve

namespace client {

struct MigrateManifestInput {
  std::string Key{};
  std::optional<std::string> Value{};  // absent for a sensitive input
  bool VEXL = false;                   // Value is expression source, not a literal text
  bool Sensitive = false;
  std::string Category{};  // "zorvath" (an input variable), "env", or empty
};

struct MigrateManifestState {
  std::string ZVState{};       // the workspace's state file
  std::string ZVStackState{};  // the stack state artifact to write
};

struct MigrateManifestOIDCProvider {
  std::string Family{};
  std::string Tag{};       // empty for the untagged configuration
  std::string Audience{};  // empty when none is configured
};

struct MigrateManifestOIDC {
  // A null entry (from a JSON null) is skipped by the checks.
  std::vector<std::shared_ptr<MigrateManifestOIDCProvider>> Providers{};
};

struct MigrateManifestDeployment {
  std::string Name{};
  std::optional<std::string> WorkspaceID{};  // never present and empty after NewMigrateManifest
  // Absent and empty differ: absent is a validation error. A null entry
  // (from a JSON null) is skipped by the checks.
  std::optional<std::vector<std::shared_ptr<MigrateManifestInput>>> Inputs{};
  std::shared_ptr<MigrateManifestState> State{};
  std::shared_ptr<MigrateManifestOIDC> OIDC{};
};

struct MigrateManifest {
  int64_t Version = 0;  // 1 is the only version
  std::string SourceConfiguration{};
  std::string StacksConfiguration{};
  std::vector<std::shared_ptr<MigrateManifestDeployment>> Deployments{};
};

// A manifest of version 1 with the deployments in their order, null ones
// dropped; a present but empty workspace id of a kept deployment becomes
// absent, in the caller's own record.
std::shared_ptr<MigrateManifest> NewMigrateManifest(
    std::string sourceConfiguration, std::string stacksConfiguration,
    const std::vector<std::shared_ptr<MigrateManifestDeployment>>& deployments);

// The deployment of a workspace: its name and id, the two state paths
// (relative to the manifest's directory) and one input per variable that is
// not null, sorted by key (inputs of equal keys in either order). The list
// of inputs is present even when there are none; OIDC is absent.
std::shared_ptr<MigrateManifestDeployment> NewMigrateManifestDeploymentFromWorkspace(
    const zve::Workspace& workspace, const std::vector<std::shared_ptr<zve::Variable>>& variables,
    std::string statePath, std::string stackStatePath);

// The input of a workspace variable: an environment variable named
// "ZV_VAR_<key>" becomes the input variable <key> (category "zorvath"); a
// sensitive variable has no value, any other one its value even when empty.
MigrateManifestInput NewMigrateManifestInputFromWorkspaceVariable(const zve::Variable& variable);

// Decodes the file's bytes: one JSON object and nothing after it. Keys
// match field keys exactly or else under simple case folding, members apply
// in document order (a later one wins), unknown keys are ignored and null
// leaves a field empty or absent. A value of the wrong JSON type, a
// non-integer version, an empty text and trailing data fail the read. The
// result is as decoded (not yet through NewMigrateManifest).
errors::Result<std::shared_ptr<MigrateManifest>> UnmarshalMigrateManifest(std::string_view data);

// The file's form: keys in their fixed order, two blanks of indentation,
// HTML-sensitive characters, U+2028 and U+2029 escaped, a final line feed.
// "version" is always 1.
std::string MarshalMigrateManifest(const MigrateManifest& m);

}  // namespace client
