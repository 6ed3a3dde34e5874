// The three steps behind migrate prepare-manifest: Verify checks in the
// hosted service that each named workspace may be migrated now, Assemble
// turns each verified workspace into a manifest deployment (its variables
// become inputs, its dynamic credentials are detected, its current state is
// downloaded beneath the manifest's directory), and Write makes the
// directory layout the later migrate commands expect and writes the
// manifest.
//
// Example:
//   auto [verified, diags] = preparemanifest::Verify(ctx, client, ids, &view);
//   if (diags.HasErrors()) return report(diags);
//   auto [m, more] = preparemanifest::Assemble(ctx, client, ids, "./src", "./stack", verified, "out", &view);
//   if (!more.HasErrors()) more = more.Append(preparemanifest::Write(*m, "out/migrate-manifest.json"));
//
// Every diagnostic is an error without a source range. One workspace that
// fails never stops the others: a run reports the problems of every
// workspace and leaves the failed ones out of its result. The steps run one
// after the other on the caller's task; nothing here starts a task.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/client/client.h"
#include "internal/client/migrate_manifest.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/preparemanifest/observer.h"
#include "lib/zve/variable.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/osfs/osfs.h"

namespace preparemanifest {

struct VerifyResult {
  // Every workspace that passed, under the id as the caller gave it.
  std::map<std::string, std::shared_ptr<zve::Workspace>> Workspaces;
};

// observer may be null. Each workspace that passes is told to it at once.
std::pair<VerifyResult, diagnostics::Diagnostics> Verify(const context::Context& ctx, client::Client& c,
                                                         const std::vector<std::string>& workspaceIDs,
                                                         Observer* observer);

// The manifest of the verified workspaces among workspaceIDs, in their
// order (an id Verify did not keep is skipped). Each state file is written
// to "zvstates/<name>.zvstate" beneath manifestDir: a workspace whose name
// cannot be a file name ("", ".", "..", or holding "/", "\" or NUL) is
// refused before anything is downloaded. Two workspaces whose names lead to
// one state file (equal under case folding, in NFC) give no manifest and
// nothing downloaded. observer may be null.
std::pair<std::shared_ptr<client::MigrateManifest>, diagnostics::Diagnostics> Assemble(
    const context::Context& ctx, client::Client& c, const std::vector<std::string>& workspaceIDs,
    const std::string& sourceConfigDir, const std::string& stackConfigDir, const VerifyResult& verified,
    const std::string& manifestDir, Observer* observer);

// Makes the two configuration directories and the directories of the stack
// state artifacts beneath the manifest's directory (mode 0755), then
// replaces the manifest at manifestPath as a whole: a failed write leaves
// an earlier manifest as it was. A manifest in which any input carries a
// value (workspace variable values in clear) is 0600, whether new or
// rewritten; otherwise an existing manifest keeps its mode and a new one is
// 0644.
diagnostics::Diagnostics Write(const client::MigrateManifest& m, const std::string& manifestPath);

// Whether Write could replace manifestPath (a directory in the way, a file
// the caller may not write), as Write's own error; checked before any state
// file is downloaded, so a refusal leaves nothing behind.
diagnostics::Diagnostics CheckManifestTarget(const std::string& manifestPath);

// ---- the steps, named for the tests ----

// "applied" or "planned_and_finished".
bool hasSuccessfulCurrentRun(const zve::Workspace& ws);
// The current run's status, or "no current run".
std::string currentRunStatus(const zve::Workspace& ws);

// The workspace when every check passed, else null; the diagnostics of
// the checks in their order either way.
std::pair<std::shared_ptr<zve::Workspace>, diagnostics::Diagnostics> verifyWorkspace(const context::Context& ctx,
                                                                                     client::Client& c,
                                                                                     const std::string& id);

// Whether name can stand as the file name of a state file.
bool usableFileName(std::string_view name);

// The usable providers of the workspace's environment variables (null for
// none), or the errors of the configurations a stack cannot take over.
std::pair<std::shared_ptr<client::MigrateManifestOIDC>, diagnostics::Diagnostics> detectWorkspaceOIDC(
    const zve::Workspace& ws, const std::vector<std::shared_ptr<zve::Variable>>& vars);

// Every variable but the environment variables of dynamic credentials, in
// order.
std::vector<std::shared_ptr<zve::Variable>> filterOIDCVariables(const std::vector<std::shared_ptr<zve::Variable>>& vars);

// Downloads the workspace's current state to statePath (relative to
// manifestDir) through an osfs::PendingFile, put in place once the whole
// state arrived; any failure leaves an earlier state file as it was.
diagnostics::Diagnostics streamStateToDisk(const context::Context& ctx, client::Client& c, const zve::Workspace& ws,
                                           const std::string& manifestDir, const std::string& statePath);

// The manifest's replacement in Write; opts carry the tests' fault seam
// (its modes are writeManifest's own).
diagnostics::Diagnostics writeManifest(const client::MigrateManifest& m, const std::string& manifestPath,
                                       osfs::WriteOptions opts);

}  // namespace preparemanifest
