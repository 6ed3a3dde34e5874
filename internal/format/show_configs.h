// The pages of the show and watch commands of configurations, deployment
// groups, runs and steps as their page functions fill them, and how each
// becomes a detail page (ShowRenderer) or a watch frame (WatchRenderer).
//
// Every record and collection in a page is shared and only read. The
// elapsed-time cells count a running item up to the clock's now.
//
// Example:
//   format::DeploymentRunShowRenderConfig page{.DeploymentRun = run, .DeploymentSteps = steps};
//   view.Output(page.RenderStatic(view.Colorizer()));
//   // Deployment Run: sdr-1 / Status: ✓ Succeeded, then the table of steps
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/client/records.h"
#include "internal/format/show_render.h"
#include "platform/markup/markup.h"
#include "platform/timing/timing.h"

namespace format {

// The footer lines of a page of a configuration's deployment groups, shared
// by `configuration show` and `deployment-group list`. In order, each block
// after an empty line: the note that the configuration has no groups; the
// counts of its preparation diagnostics, or the note that they could not be
// read for a failed configuration, each with the command that shows them;
// the failure block. cfg, groups and summary may be null.
std::vector<std::string> configurationFooterLines(const client::Configuration* cfg,
                                                  const client::DeploymentGroupCollection* groups,
                                                  const client::DiagnosticsSummary* summary, bool unavailable);
// One line per group of the page whose status is bad ("failed",
// "abandoned"), in page order, naming the command that lists its runs.
std::vector<std::string> failedGroupLines(const client::DeploymentGroupCollection* groups);

// The artifacts a step of this operation type (any letter case) offers, in
// order: "plan-description" and "plan-debug-log" for "plan",
// "apply-description" and "apply-debug-log" for "apply", none otherwise.
std::vector<std::string> offeredArtifacts(std::string_view operationType);
// Those offered artifacts whose link is a non-empty text.
std::vector<std::string> availableArtifacts(const client::DeploymentStep& step);

struct ConfigurationShowRenderConfig {
  std::shared_ptr<const client::Configuration> Configuration;  // present on pages a page function returns
  std::shared_ptr<const client::DeploymentGroupCollection> DeploymentGroups;
  std::shared_ptr<const client::DiagnosticsSummary> ConfigurationDiagnosticsSummary;  // may be absent
  // The summary was wanted and could not be read.
  bool ConfigurationDiagnosticsUnavailable = false;

  // Rows "Configuration ID:", "Sequence Number:", "Status:" (and with
  // ingress attributes "Branch:", "Commit SHA:", "Sender Username:"); the
  // table of groups (name, id, status, elapsed time); the footer lines.
  ShowRenderer Renderer(const markup::Colorize& colorize, const timing::Clock& clock = timing::SystemClock()) const;
  std::vector<std::string> buildAdditionalFooterLines() const;
  std::vector<std::string> buildFailureFooterLines() const;
  client::Pagination pagination() const;
};

struct ConfigurationWatchRenderConfig {
  std::shared_ptr<const client::Configuration> Configuration;
  std::shared_ptr<const client::DeploymentGroupCollection> DeploymentGroups;

  // "[Configuration Sequence Number: %d]", the configuration, its groups.
  WatchRenderer Renderer(const markup::Colorize& colorize, timing::Clock& clock = timing::SystemClock()) const;
  client::Pagination pagination() const;
};

struct DeploymentGroupShowRenderConfig {
  std::shared_ptr<const client::DeploymentGroup> DeploymentGroup;
  std::shared_ptr<const client::DeploymentRunCollection> DeploymentRuns;

  // Rows "Deployment Group:" ("name (ID: id)") and "Status:"; the table of
  // runs (id, status, elapsed time) with the truncation notice of the page.
  ShowRenderer Renderer(const markup::Colorize& colorize, const timing::Clock& clock = timing::SystemClock()) const;
  std::string RenderStatic(const markup::Colorize& colorize, const timing::Clock& clock = timing::SystemClock()) const;
};

struct DeploymentGroupWatchRenderConfig {
  std::shared_ptr<const client::DeploymentGroup> DeploymentGroup;
  std::shared_ptr<const client::DeploymentRunCollection> DeploymentRuns;

  // "[Configuration Id: %s]", the group, its runs.
  WatchRenderer Renderer(const markup::Colorize& colorize, timing::Clock& clock = timing::SystemClock()) const;
  client::Pagination pagination() const;
};

struct DeploymentRunShowRenderConfig {
  std::shared_ptr<const client::DeploymentRun> DeploymentRun;
  std::shared_ptr<const client::DeploymentStepCollection> DeploymentSteps;

  // Rows "Deployment Run:" and "Status:"; the table of steps (id, status,
  // operation type, elapsed time) with the truncation notice of the page.
  ShowRenderer Renderer(const markup::Colorize& colorize, const timing::Clock& clock = timing::SystemClock()) const;
  std::string RenderStatic(const markup::Colorize& colorize, const timing::Clock& clock = timing::SystemClock()) const;
};

struct DeploymentStepShowRenderConfig {
  std::shared_ptr<const client::DeploymentStep> DeploymentStep;

  // Rows "Deployment Step:", "Status:", "Operation Type:", then "Artifacts
  // Available:" and one "  - name" row per available artifact.
  ShowRenderer Renderer(const markup::Colorize& colorize) const;
  std::string RenderStatic(const markup::Colorize& colorize) const;
};

struct DeploymentRunWatchRenderConfig {
  std::shared_ptr<const client::DeploymentGroup> DeploymentGroup;
  std::shared_ptr<const client::DeploymentRun> DeploymentRun;
  std::shared_ptr<const client::DeploymentStepCollection> DeploymentSteps;

  // "[Configuration Id: %s]" of the group, the group, the run, its steps.
  WatchRenderer Renderer(const markup::Colorize& colorize, timing::Clock& clock = timing::SystemClock()) const;
  client::Pagination pagination() const;
};

}  // namespace format
