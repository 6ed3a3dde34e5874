/*
 * Turns workspace IDs into a migrate manifest on disk, with the downloaded states in a directory
 * next to it. Verify reads and checks the workspaces, Assemble takes the accepted ones, detects
 * their dynamic credentials, downloads their states and builds the manifest, and Write creates the
 * directories it names and then the manifest itself. Errors travel as Diagnostics values beside
 * the results. Verify and Assemble go on to the next workspace after one fails, so a single run
 * can report the problems of several.
 */
#include "internal/migrate/preparemanifest/preparemanifest.h"

#include <set>

#include "internal/migrate/migrate.h"
#include "internal/migrate/oidc/oidc.h"
#include "platform/osfs/osfs.h"
#include "platform/text/format.h"
#include "platform/unicode/fold.h"
#include "platform/unicode/nfc.h"

namespace preparemanifest {

using diagnostics::Diagnostics;

namespace {

// Returns the given diagnostics with one error added. diags is a copy, so a caller that keeps
// collecting must assign the result back, as in diags = failure(diags, ...).
template <class... A>
Diagnostics failure(Diagnostics diags, std::string summary, std::string_view format, const A&... args) {
  return diags.Append(diagnostics::Sourcelessf(diagnostics::Error, std::move(summary), format, args...));
}

std::vector<oidc::EnvVar> workspaceEnvVars(const std::vector<std::shared_ptr<zve::Variable>>& vars) {
  std::vector<oidc::EnvVar> env;
  for (const auto& v : vars) {
    if (!v || v->Category != zve::CategoryEnv) continue;
    oidc::EnvVar e{.Key = v->Key, .Sensitive = v->Sensitive};
    // A sensitive value is not passed on; the detection judges such a variable by its name and
    // Sensitive flag.
    if (!v->Sensitive) e.Value = v->Value;
    env.push_back(std::move(e));
  }
  return env;
}

// The deployment of one verified workspace, or null with the errors that
// stopped it.
std::pair<std::shared_ptr<client::MigrateManifestDeployment>, Diagnostics> assembleWorkspace(
    const context::Context& ctx, client::Client& c, const zve::Workspace& ws, const std::string& manifestDir,
    std::string& statePath) {
  Diagnostics diags;
  // The name becomes a file name: one that would lead out of the state
  // directories is refused before anything is asked or written.
  if (!usableFileName(ws.Name)) {
    return {nullptr, failure(diags, "Invalid workspace name",
                             "Workspace %q (%s) has a name that cannot be used as a state file name. Rename the "
                             "workspace, or migrate it manually.",
                             ws.Name, ws.ID)};
  }
  // 1.
  auto vars = c.ListWorkspaceVariables(ctx, ws.ID);
  if (!vars.ok()) {
    return {nullptr, failure(diags, "Failed to list workspace variables",
                             "Listing variables for workspace %q (%s) failed: %s.", ws.Name, ws.ID,
                             vars.error().Text())};
  }
  // 2.
  auto [oidcRecord, oidcDiags] = detectWorkspaceOIDC(ws, *vars);
  diags = diags.Append(oidcDiags);
  // Stops before the download, so a workspace with unsupported credentials does not get its state
  // written to disk.
  if (diags.HasErrors()) return {nullptr, diags};
  // 3. and 4.
  auto kept = filterOIDCVariables(*vars);
  // Relative to the manifest's directory and stored in that form, ./zvstates/app.zvstate for a
  // workspace named app. It is set even if the download then fails, so the caller may use it only
  // together with a deployment.
  statePath = text::Sprintf("./zvstates/%s.zvstate", ws.Name);
  std::string stackStatePath = text::Sprintf("./zvstackstates/%s.zvstackstate", ws.Name);
  // 5.
  diags = diags.Append(streamStateToDisk(ctx, c, ws, manifestDir, statePath));
  if (diags.HasErrors()) return {nullptr, diags};
  // 6.
  auto d = client::NewMigrateManifestDeploymentFromWorkspace(ws, kept, statePath, stackStatePath);
  d->OIDC = oidcRecord;
  return {d, diags};
}

// The first pair of workspaces, in the given order, whose names lead to one
// state file: equal in NFC under Unicode case folding, as on a file system
// that ignores case and normalisation (a state directory may be on one, or
// be copied to one). Names the file-name check refuses are left to it.
Diagnostics stateFileCollisions(const std::vector<std::string>& workspaceIDs, const VerifyResult& verified) {
  // Parallel to folded: entry i of both belongs to the same workspace. The pointers stay valid
  // because verified holds the workspaces for the whole call.
  std::vector<const zve::Workspace*> seen;
  std::vector<std::string> folded;  // NFC of each seen name
  for (const auto& id : workspaceIDs) {
    auto it = verified.Workspaces.find(id);
    if (it == verified.Workspaces.end() || !it->second || !usableFileName(it->second->Name)) continue;
    const zve::Workspace& ws = *it->second;
    // Normalised before comparing, so an é stored as one code point equals an e followed by a
    // combining accent. The comparison below then ignores case, so App and app collide.
    std::string nfc = unicode::NFC(ws.Name);
    // Each name is compared with the earlier ones. An ID listed twice meets its own name and is
    // reported in the same way.
    for (size_t i = 0; i < seen.size(); ++i) {
      if (!unicode::EqualFold(folded[i], nfc)) continue;
      return failure({}, "Workspaces share a state file",
                     "Workspaces %q (%s) and %q (%s) would both be downloaded to the state file %q. Rename one of "
                     "the workspaces, or prepare them in separate manifests.",
                     seen[i]->Name, seen[i]->ID, ws.Name, ws.ID, text::Sprintf("./zvstates/%s.zvstate", ws.Name));
    }
    seen.push_back(&ws);
    folded.push_back(std::move(nfc));
  }
  return {};
}

}  // namespace

// A workspace without a current run fails the check, and so does any status but these two, which
// are compared as exact text.
bool hasSuccessfulCurrentRun(const zve::Workspace& ws) {
  if (!ws.CurrentRun) return false;
  const std::string& s = ws.CurrentRun->Status.String();
  return s == "applied" || s == "planned_and_finished";
}

std::string currentRunStatus(const zve::Workspace& ws) {
  return ws.CurrentRun ? ws.CurrentRun->Status.String() : "no current run";
}

// Collects failed checks instead of stopping at the first, so an unlocked workspace and a missing
// permission show up together. It returns early only where later checks would have nothing to
// read.
std::pair<std::shared_ptr<zve::Workspace>, Diagnostics> verifyWorkspace(const context::Context& ctx,
                                                                        client::Client& c, const std::string& id) {
  Diagnostics diags;
  // 1.
  auto read = c.GetWorkspaceWithCurrentRun(ctx, id);
  if (!read.ok()) {
    return {nullptr, failure(diags, "Cannot read workspace",
                             "Reading workspace %q from QCP Zorvath failed: %s. Verify the workspace ID is correct "
                             "and that the configured credentials can access it.",
                             id, read.error().Text())};
  }
  std::shared_ptr<zve::Workspace> ws = *read;
  if (!ws) ws = std::make_shared<zve::Workspace>();  // never from the service client; checked like an empty record
  // 2.
  if (!ws->Locked) {
    diags = failure(diags, "Workspace is not locked", "Workspace %q (%s) is not locked in QCP Zorvath.", ws->Name, id);
  }
  // 3.
  if (!hasSuccessfulCurrentRun(*ws)) {
    diags = failure(diags, "Workspace does not have a successful current run",
                    "Workspace %q (%s) is not ready to migrate: its latest run is not in a successful terminal state "
                    "(currentRunStatus=%s). Trigger and complete a successful run before running `migrate "
                    "prepare-manifest`, otherwise the downloaded state may not match the workspace configuration.",
                    ws->Name, id, currentRunStatus(*ws));
  }
  // 4.
  if (!ws->Permissions) {
    // The checks below dereference Permissions, so this one has to return. Lock and run errors
    // found so far are returned with it.
    return {nullptr, failure(diags, "Cannot read workspace permissions",
                             "QCP Zorvath returned no permissions block for workspace %q (%s). This is unexpected; "
                             "please report it.",
                             ws->Name, id)};
  }
  // 5. and 6.
  if (!ws->Permissions->CanReadStateVersions) {
    diags = failure(diags, "Missing permission to read workspace state",
                    "The configured credentials lack permission to read state versions for workspace %q (%s). Grant "
                    "the user or team `Read state versions` access (or higher) on the workspace and try again.",
                    ws->Name, id);
  }
  if (!ws->Permissions->CanReadVariable) {
    diags = failure(diags, "Missing permission to read workspace variables",
                    "The configured credentials lack permission to read variables for workspace %q (%s). Grant the "
                    "user or team variable read access on the workspace and try again.",
                    ws->Name, id);
  }
  // 7.
  if (!diags.empty()) return {nullptr, diags};
  // Reached only with no diagnostics at all: the test above is empty(), not HasErrors(), so a mere
  // warning would also withhold the workspace.
  return {ws, diags};
}

std::pair<VerifyResult, Diagnostics> Verify(const context::Context& ctx, client::Client& c,
                                            const std::vector<std::string>& workspaceIDs, Observer* observer) {
  VerifyResult result;
  Diagnostics diags;
  for (const auto& id : workspaceIDs) {
    auto [ws, wsDiags] = verifyWorkspace(ctx, c, id);
    diags = diags.Append(wsDiags);
    if (!ws) continue;
    // Keyed by the ID as requested, the same text Assemble looks up later. A failed workspace gets
    // no entry, which is how Assemble knows to skip it.
    result.Workspaces[id] = ws;
    if (observer != nullptr) observer->WorkspaceVerified(ws->Name, ws->ID);
  }
  return {std::move(result), diags};
}

// Applied to workspace names before they become state file names: without a separator the file
// stays directly in its directory. Dots are refused only as the whole name, so v1..2 passes.
bool usableFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is needed: built from the bare literal, the view would end at the NUL and the
  // search would miss that character.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A null record has two meanings, told apart by the diagnostics: with errors the workspace cannot
// be migrated, without them it has no enabled dynamic credentials.
std::pair<std::shared_ptr<client::MigrateManifestOIDC>, Diagnostics> detectWorkspaceOIDC(
    const zve::Workspace& ws, const std::vector<std::shared_ptr<zve::Variable>>& vars) {
  Diagnostics diags;
  // 1. and 2.
  oidc::Detection found = oidc::Detect(workspaceEnvVars(vars));
  // 3.
  for (const auto& b : found.Brokered) {
    diags = failure(diags, "Unsupported brokered dynamic provider credentials",
                    "Workspace %q (%s) configures %s dynamic provider credentials (detected from the %q environment "
                    "variable). These rely on QCP Zorvath agent-side credential brokering that Zorvath Stacks does "
                    "not support. Remove the Ombrel, Ombrel-backed, or QCP Ombrel Secrets-backed dynamic credentials "
                    "from this workspace, or migrate it manually, before running `migrate prepare-manifest`.",
                    ws.Name, ws.ID, b.Family.Label(), b.EnvKey);
  }
  // 4.
  for (const auto& p : found.PhaseSpecific) {
    // These configurations are in found.Usable as well, so it is this error that keeps them out of
    // the manifest.
    diags = failure(diags, "Unsupported plan or apply specific identity",
                    "Workspace %q (%s) configures a plan-specific or apply-specific %s identity (detected from the %q "
                    "environment variable). Zorvath Stacks deployments use a single run identity and cannot express "
                    "phase-specific identities. This is reported whenever a plan or apply variable is present, even "
                    "if both phases use the same value, because the values may be sensitive and cannot be compared. "
                    "Consolidate to a single run identity (a `ZVC_<PROVIDER>_RUN_*` variable) before running "
                    "`migrate prepare-manifest`.",
                    ws.Name, ws.ID, p.Family.Label(), p.EnvKey);
  }
  // 5.
  if (diags.HasErrors() || found.Usable.empty()) return {nullptr, diags};
  auto record = std::make_shared<client::MigrateManifestOIDC>();
  for (const auto& p : found.Usable) {
    record->Providers.push_back(std::make_shared<client::MigrateManifestOIDCProvider>(
        client::MigrateManifestOIDCProvider{p.Family, p.Tag, p.Audience}));
  }
  return {record, diags};
}

std::vector<std::shared_ptr<zve::Variable>> filterOIDCVariables(
    const std::vector<std::shared_ptr<zve::Variable>>& vars) {
  std::vector<std::shared_ptr<zve::Variable>> kept;
  for (const auto& v : vars) {
    // Drops by name, whether or not the credentials are enabled: ZVC_AWS_RUN_ROLE_ARN goes even
    // without an enable variable. The same name in another category stays, as does ZVC_AWS_REGION,
    // which is not recognised. Null entries pass through.
    if (v && v->Category == zve::CategoryEnv && oidc::IsManagedKey(v->Key)) continue;
    kept.push_back(v);
  }
  return kept;
}

Diagnostics streamStateToDisk(const context::Context& ctx, client::Client& c, const zve::Workspace& ws,
                              const std::string& manifestDir, const std::string& statePath) {
  Diagnostics diags;
  // 1. and 2.
  const std::string path = migrate::ResolvePath(manifestDir, statePath);
  if (auto err = osfs::MkdirAll(migrate::DirOf(path), 0755); !err.ok()) {
    return failure(diags, "Failed to create state directory", "Could not create directory for state file %q: %s.",
                   path, err.Text());
  }
  // 3. The state goes to a pending file, mode 0600 (a state holds secrets),
  // so the target only ever holds a whole state.
  auto out = osfs::PendingFile::Begin(path, {.Mode = 0600});
  if (!out.ok()) {
    return failure(diags, "Failed to create state file", "Could not create state file %q for workspace %q (%s): %s.",
                   path, ws.Name, ws.ID, out.error().Text());
  }
  // 4. Without a commit the pending file goes and an earlier state stays.
  if (auto err = c.DownloadCurrentWorkspaceState(ctx, ws.ID, *out); !err.ok()) {
    return failure(diags, "Failed to download workspace state", "Downloading state for workspace %q (%s) failed: %s.",
                   ws.Name, ws.ID, err.Text());
  }
  // 5. Flushed to the disk before it takes the state file's name.
  if (auto err = out->Commit(); !err.ok()) {
    // Commit can still fail after a complete download, for instance on a full disk. Only its
    // success lets Assemble add the deployment.
    return failure(diags, "Failed to finalize state file", "Closing state file %q for workspace %q (%s) failed: %s.",
                   path, ws.Name, ws.ID, err.Text());
  }
  return diags;
}

// Leaves out workspaces that fail and still builds a manifest from the rest, so a non-null
// manifest does not mean success and the caller has to look at the diagnostics. Only colliding
// state files stop it outright.
std::pair<std::shared_ptr<client::MigrateManifest>, Diagnostics> Assemble(
    const context::Context& ctx, client::Client& c, const std::vector<std::string>& workspaceIDs,
    const std::string& sourceConfigDir, const std::string& stackConfigDir, const VerifyResult& verified,
    const std::string& manifestDir, Observer* observer) {
  // Before anything is downloaded: a second workspace would overwrite the
  // first one's state file.
  Diagnostics diags = stateFileCollisions(workspaceIDs, verified);
  if (diags.HasErrors()) return {nullptr, diags};
  std::vector<std::shared_ptr<client::MigrateManifestDeployment>> deployments;
  for (const auto& id : workspaceIDs) {
    // 1.
    auto it = verified.Workspaces.find(id);
    // No message here: Verify has already reported why it left the workspace out.
    if (it == verified.Workspaces.end() || !it->second) continue;
    const zve::Workspace& ws = *it->second;
    // 2.
    std::string statePath;
    auto [d, wsDiags] = assembleWorkspace(ctx, c, ws, manifestDir, statePath);
    diags = diags.Append(wsDiags);
    // Tests this workspace's errors, not the collected ones; otherwise the first failure would
    // drop the later workspaces too.
    if (wsDiags.HasErrors() || !d) continue;
    if (observer != nullptr) observer->StateDownloaded(ws.Name, ws.ID, statePath);
    deployments.push_back(d);
  }
  // 3.
  return {client::NewMigrateManifest(sourceConfigDir, stackConfigDir, deployments), diags};
}

namespace {

// Shared by CheckManifestTarget and writeManifest, so the early check and the real write fail in
// the same words.
Diagnostics manifestFailure(const std::string& manifestPath, const errors::Error& err) {
  return failure({}, "Failed to write manifest", "Could not write the migrate manifest to %q: %s.", manifestPath,
                 err.Text());
}

}  // namespace

// Needs only the path, so it can run before Verify and Assemble and show an unusable target before
// states are downloaded.
Diagnostics CheckManifestTarget(const std::string& manifestPath) {
  if (auto err = osfs::CheckReplace(manifestPath); !err.ok()) return manifestFailure(manifestPath, err);
  return {};
}

Diagnostics writeManifest(const client::MigrateManifest& m, const std::string& manifestPath,
                          osfs::WriteOptions opts) {
  // 1. The written form cannot fail. 2. A manifest holding variable values
  // is readable by its owner only, whether it is new or rewritten.
  bool values = false;
  for (const auto& d : m.Deployments) {
    if (!d || !d->Inputs) continue;
    // An empty text is a value too, since only its presence is tested; one such input anywhere
    // makes the whole manifest 0600.
    for (const auto& in : *d->Inputs) values = values || (in && in->Value.has_value());
  }
  const std::string text = client::MarshalMigrateManifest(m);
  // opts is this function's copy. NewMode is replaced in any case, while Mode keeps what the
  // caller passed unless values were found.
  opts.NewMode = 0644;
  if (values) opts.Mode = 0600;
  if (auto err = osfs::Replace(manifestPath, text, opts); !err.ok()) return manifestFailure(manifestPath, err);
  return {};
}

// Goes on past a directory that cannot be created, so the result names each one that failed, but
// then leaves the manifest unwritten.
Diagnostics Write(const client::MigrateManifest& m, const std::string& manifestPath) {
  // 1. The directories, each once, in the order of their first mention.
  const std::string manifestDir = migrate::DirOf(manifestPath);
  std::vector<std::string> listed = {m.SourceConfiguration, m.StacksConfiguration};
  for (const auto& d : m.Deployments) {
    // Only the stack state directory is needed here; streamStateToDisk has already made the one
    // for the downloaded states.
    if (d && d->State) listed.push_back(migrate::DirOf(d->State->ZVStackState));
  }
  Diagnostics diags;
  std::set<std::string> seen;
  for (const auto& dir : listed) {
    // Compared as written, before resolving. Three deployments from Assemble share one stack state
    // directory, which is created, or reported on failure, once instead of three times.
    if (!seen.insert(dir).second) continue;
    const std::string resolved = migrate::ResolvePath(manifestDir, dir);
    if (auto err = osfs::MkdirAll(resolved, 0755); !err.ok()) {
      diags = failure(diags, "Failed to create directory", "Could not create directory %q: %s.", resolved, err.Text());
    }
  }
  if (diags.HasErrors()) return diags;
  // 2.
  return writeManifest(m, manifestPath, {});
}

}  // namespace preparemanifest
