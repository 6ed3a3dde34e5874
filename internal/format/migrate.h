// The output of the migrate commands: the experimental-workflow warning,
// their diagnostics (with the deployment's name on JSON lines of
// translate-state), the progress of prepare-manifest, the result of
// translate-config and the progress of translate-state. Each has a human
// form (coloured lines on standard output) and a JSON form (one event line
// per call, without "format_version"; "@level" is "info" for failures too).
//
// Event lines are maps, written in ascending key order; the records in them
// (TranslateConfigSummary, StateSummary) keep their declaration order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/encode.h"
#include "internal/format/event.h"
#include "internal/format/view.h"
#include "internal/migrate/preparemanifest/observer.h"
#include "internal/migrate/translateconfig/guidance_entry.h"
#include "internal/migrate/translatestate/summary.h"
#include "lib/zve/jsonapi/record.h"
#include "platform/timing/timing.h"
#include "zorvath/configs/configs.h"

namespace format {

// ---- diagnostics ----

// The warning that the migrate commands are experimental and enabled by
// ZV_STACKS_MIGRATE_EXPERIMENTAL=true, rendered by RenderMigrateDiagnostics.
void RenderMigrateWarning(std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
                          const timing::Clock& clock = timing::SystemClock());
// One JSON diagnostic line each with json, else the human blocks on
// standard error. An empty list writes nothing.
void RenderMigrateDiagnostics(std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
                              const diagnostics::Diagnostics& diags,
                              const timing::Clock& clock = timing::SystemClock());
// As RenderMigrateDiagnostics; every JSON line also carries "deployment"
// with the name, which the human form does not show.
void RenderDeploymentDiagnostics(std::shared_ptr<View> view, std::shared_ptr<configs::Files> files, bool json,
                                 std::string_view deployment, const diagnostics::Diagnostics& diags,
                                 const timing::Clock& clock = timing::SystemClock());

// ---- prepare-manifest ----

// Also the observer the preparation steps report to; the command calls
// Success itself once the manifest is written.
class PrepareManifestView : public preparemanifest::Observer {
 public:
  void StateDownloaded(std::string_view workspaceName, std::string_view workspaceID,
                       std::string_view statePath) override = 0;
  virtual void Success(std::string_view manifestPath) = 0;
  void WorkspaceVerified(std::string_view workspaceName, std::string_view workspaceID) override = 0;
};

// One line per call: "Workspace "name" (id) verified", "State downloaded for
// workspace "name" (id)" (no path), "✓ Manifest written to path" in green.
struct humanPrepareManifestView final : PrepareManifestView {
  explicit humanPrepareManifestView(std::shared_ptr<View> view) : view(std::move(view)) {}
  void StateDownloaded(std::string_view workspaceName, std::string_view workspaceID,
                       std::string_view statePath) override;
  void Success(std::string_view manifestPath) override;
  void WorkspaceVerified(std::string_view workspaceName, std::string_view workspaceID) override;

  std::shared_ptr<View> view;  // never null
};

// One event per call ("prepare_manifest_workspace_verified",
// "prepare_manifest_state_downloaded", "prepare_manifest_success") with
// "workspace_name", "workspace_id", "state_path" or "manifest_path". When
// an event cannot be encoded it writes
// {"error": "failed to marshal prepare-manifest event: ..."} instead.
struct jsonPrepareManifestView final : PrepareManifestView {
  explicit jsonPrepareManifestView(std::shared_ptr<View> view) : view(std::move(view)) {}
  void StateDownloaded(std::string_view workspaceName, std::string_view workspaceID,
                       std::string_view statePath) override;
  void Success(std::string_view manifestPath) override;
  void WorkspaceVerified(std::string_view workspaceName, std::string_view workspaceID) override;

  std::shared_ptr<View> view;                           // never null
  const timing::Clock* clock = &timing::SystemClock();  // never null
  Encoder encode = Encode;
};

std::unique_ptr<PrepareManifestView> NewPrepareManifestView(bool json, std::shared_ptr<View> view);

// ---- translate-config ----

// The result of translate-config.
struct TranslateConfigSummary {
  std::string OutputDir;       // where the stack configuration was written
  std::string ComponentFile;   // the generated stack file
  std::string DeploymentFile;  // the generated deployment file
  std::string ComponentName;
  int64_t DeploymentCount = 0;
  std::vector<translateconfig::GuidanceEntry> Guidance;  // follow-up items, grouped by File
};
JSONAPI_RECORD(TranslateConfigSummary, "format.TranslateConfigSummary", JSONAPI_FIELD(OutputDir, .json = "output_dir"),
               JSONAPI_FIELD(ComponentFile, .json = "component_file"),
               JSONAPI_FIELD(DeploymentFile, .json = "deployment_file"),
               JSONAPI_FIELD(ComponentName, .json = "component_name"),
               JSONAPI_FIELD(DeploymentCount, .json = "deployment_count"),
               JSONAPI_FIELD(Guidance, .json = "guidance,omitempty"));

class TranslateConfigView {
 public:
  virtual ~TranslateConfigView() = default;
  // Called once, after the files were written.
  virtual void Success(const TranslateConfigSummary& summary) = 0;
};

// The heading, the three paths, then "No manual follow-up required." or
// the guidance: each file once as a header, a bullet per entry with its
// subject and count.
struct humanTranslateConfigView final : TranslateConfigView {
  explicit humanTranslateConfigView(std::shared_ptr<View> view) : view(std::move(view)) {}
  void Success(const TranslateConfigSummary& summary) override;

  std::shared_ptr<View> view;  // never null
};

// One "translate_config_success" event with the whole record under
// "summary"; {"error": "failed to marshal translate-config summary: ..."}
// when it cannot be encoded.
struct jsonTranslateConfigView final : TranslateConfigView {
  explicit jsonTranslateConfigView(std::shared_ptr<View> view) : view(std::move(view)) {}
  void Success(const TranslateConfigSummary& summary) override;

  std::shared_ptr<View> view;                           // never null
  const timing::Clock* clock = &timing::SystemClock();  // never null
  Encoder encode = Encode;
};

std::unique_ptr<TranslateConfigView> NewTranslateConfigView(bool json, std::shared_ptr<View> view);

// ---- translate-state ----

// The command calls Started once; per deployment DeploymentStarted, then
// DeploymentCompleted (after its warnings were rendered) or
// DeploymentFailed (before its diagnostics are); Summary last.
class TranslateStateProgress {
 public:
  virtual ~TranslateStateProgress() = default;
  virtual void DeploymentCompleted(std::string_view name, const translatestate::StateSummary& summary) = 0;
  virtual void DeploymentFailed(std::string_view name) = 0;
  virtual void DeploymentStarted(std::string_view name) = 0;
  virtual void Started(int64_t deployments) = 0;
  virtual void Summary(int64_t succeeded, int64_t failed) = 0;
};

// One state file: only the completion block is written.
struct humanSingleProgress final : TranslateStateProgress {
  explicit humanSingleProgress(std::shared_ptr<View> view) : view(std::move(view)) {}
  void DeploymentCompleted(std::string_view name, const translatestate::StateSummary& summary) override;
  void DeploymentFailed(std::string_view) override {}
  void DeploymentStarted(std::string_view) override {}
  void Started(int64_t) override {}
  void Summary(int64_t, int64_t) override {}

  std::shared_ptr<View> view;  // never null
};

// The deployments of a manifest: one line per call.
struct humanManifestProgress final : TranslateStateProgress {
  explicit humanManifestProgress(std::shared_ptr<View> view) : view(std::move(view)) {}
  void DeploymentCompleted(std::string_view name, const translatestate::StateSummary& summary) override;
  void DeploymentFailed(std::string_view name) override;
  void DeploymentStarted(std::string_view name) override;
  void Started(int64_t deployments) override;
  void Summary(int64_t succeeded, int64_t failed) override;

  std::shared_ptr<View> view;  // never null
};

// One "translate_state_..." event per call; the completed one carries the
// StateSummary under "summary". {"error": "failed to marshal
// translate-state event: ..."} when an event cannot be encoded.
struct jsonProgress final : TranslateStateProgress {
  explicit jsonProgress(std::shared_ptr<View> view) : view(std::move(view)) {}
  void DeploymentCompleted(std::string_view name, const translatestate::StateSummary& summary) override;
  void DeploymentFailed(std::string_view name) override;
  void DeploymentStarted(std::string_view name) override;
  void Started(int64_t deployments) override;
  void Summary(int64_t succeeded, int64_t failed) override;

  std::shared_ptr<View> view;                           // never null
  const timing::Clock* clock = &timing::SystemClock();  // never null
  Encoder encode = Encode;
};

// jsonProgress with json, else humanManifestProgress in manifest mode, else
// humanSingleProgress.
std::unique_ptr<TranslateStateProgress> NewTranslateStateProgress(std::shared_ptr<View> view, bool json,
                                                                  bool manifestMode);

}  // namespace format
