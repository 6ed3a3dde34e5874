// The views of `configuration show`, `deployment-group show`,
// `deployment-run show` and `deployment-step show` (human and JSON), of the
// three watches (`configuration watch`, `deployment-group watch`,
// `deployment-run watch`, human only) and of `deployment-step artifacts`.
//
// The commands hand the views functions that read the service; the views
// decide layout, paging and refresh. A show prints one detail page (human)
// or one JSON document gathered from every page; a watch runs the live
// tree on the alternate screen, refreshed every 3 s, paged with "<" and
// ">", ended with "q" or ctrl+c. A failure leaves nothing half written:
// the view returns it and the command reports it.
//
// Example:
//   auto v = format::NewDeploymentRunShowView(ctx, meta->View, files, flags.json);
//   errors::Error err = v->Show(
//       [&]() { return client.ReadDeploymentRun(ctx, runId); },
//       [&](const std::string& id, int page) { return client.ListDeploymentSteps(ctx, id, page); });
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/client/records.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/format/encode.h"
#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "internal/format/list_views.h"
#include "internal/format/live.h"
#include "internal/format/paged.h"
#include "internal/format/show_configs.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/timing/timing.h"
#include "zorvath/configs/configs.h"

namespace format {

// The refresh interval of the watches.
inline constexpr timing::Duration kWatchRefreshInterval = std::chrono::seconds(3);

// Reads one record: a deployment group, run or step.
template <class Record>
using ItemFunc = std::function<errors::Result<std::shared_ptr<const Record>>()>;
// Reads page n (from 1) of the children of the item with this id.
template <class Collection>
using ChildPageFunc = std::function<errors::Result<std::shared_ptr<const Collection>>(const std::string& id, int page)>;
// Reads the whole text of one artifact.
using ArtifactFunc = std::function<errors::Result<std::string>()>;

// ---- the interfaces the commands hold ----

class ConfigurationShowView {
 public:
  virtual ~ConfigurationShowView() = default;
  virtual errors::Error Show(const PageFunc<ConfigurationShowRenderConfig>& page) = 0;
  virtual void Diags(const diagnostics::Diagnostics& diags) = 0;
};

class DeploymentGroupShowView {
 public:
  virtual ~DeploymentGroupShowView() = default;
  virtual errors::Error Show(const ItemFunc<client::DeploymentGroup>& group,
                             const ChildPageFunc<client::DeploymentRunCollection>& runs) = 0;
  virtual void Diags(const diagnostics::Diagnostics& diags) = 0;
};

class DeploymentRunShowView {
 public:
  virtual ~DeploymentRunShowView() = default;
  virtual errors::Error Show(const ItemFunc<client::DeploymentRun>& run,
                             const ChildPageFunc<client::DeploymentStepCollection>& steps) = 0;
  virtual void Diags(const diagnostics::Diagnostics& diags) = 0;
};

class DeploymentStepShowView {
 public:
  virtual ~DeploymentStepShowView() = default;
  virtual errors::Error Show(const ItemFunc<client::DeploymentStep>& step) = 0;
  virtual void Diags(const diagnostics::Diagnostics& diags) = 0;
};

// ---- the watch models ----

// The live model of a watch and the page it shows: as listModel, with the
// 3 s refresh and a watch tree for a frame.
template <class Config>
class watchModel : public LiveViewModel {
 public:
  // failure: wraps a failed fetch (one %w). clock must outlive the model's
  // commands.
  watchModel(PageFunc<Config> page, std::string failure, markup::Colorize colorize, timing::Clock& clock)
      : LiveViewModel(std::move(colorize), kWatchRefreshInterval, clock),
        page_(std::move(page)),
        failure_(std::move(failure)),
        clock_(clock) {
    updateModelFunc = [this](const context::Context& ctx, int n) -> PageUpdate {
      auto cfg = std::make_shared<errors::Result<Config>>(page_(ctx, n));  // on a task: the model is not touched
      return [this, cfg]() -> errors::Error {
        if (!cfg->ok()) return text::Errorf(failure_, cfg->error());
        config = std::make_shared<const Config>(std::move(**cfg));
        hasNextPage = config->pagination().HasNextPage();
        hasPrevPage = config->pagination().HasPrevPage();
        return nullptr;
      };
    };
    viewDisplayRenderer = [this]() -> std::unique_ptr<LiveViewRenderer> {
      return std::make_unique<WatchRenderer>(config->Renderer(this->colorize, clock_));
    };
  }
  watchModel(const watchModel&) = delete;
  watchModel& operator=(const watchModel&) = delete;

  std::shared_ptr<const Config> config;  // the last page fetched; null before the first

 private:
  PageFunc<Config> page_;
  std::string failure_;
  timing::Clock& clock_;
};

using configWatchModel = watchModel<ConfigurationWatchRenderConfig>;
using groupWatchModel = watchModel<DeploymentGroupWatchRenderConfig>;
using runWatchModel = watchModel<DeploymentRunWatchRenderConfig>;

// ---- the show views ----

// Page 1 as a detail page without its truncation notice, whatever the
// number of groups. Failure line "[red][bold]Failure![reset] Could not
// show configuration" on standard error.
class humanConfigurationShowView : public ConfigurationShowView {
 public:
  humanConfigurationShowView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const PageFunc<ConfigurationShowRenderConfig>& page) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  humanView view;
  context::Context ctx;
  const timing::Clock* clock = &timing::SystemClock();  // now for the elapsed times; never null
};

// {"stack_id":…,"configuration":{…sorted},"deployment_groups":[…]|null,
//  "format_version":"1.0"[,"ingress_attributes":{…}]} from pages read
// until the last or until 500 groups are gathered. Failure line
// {"error": "failed to show stack configuration"} on standard error.
class jsonConfigurationShowView : public ConfigurationShowView {
 public:
  jsonConfigurationShowView(jsonView view, context::Context ctx, std::string stackId)
      : view(std::move(view)), ctx(std::move(ctx)), stackId(std::move(stackId)) {}
  errors::Error Show(const PageFunc<ConfigurationShowRenderConfig>& page) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  std::string stackId;  // the configuration's id, written as "stack_id"
  Encoder encode = Encode;  // tests hand in one that fails
};

// The group and the first page of its runs, with the page's truncation
// notice. Failure line "[red][bold]Failure![reset] Could not show
// deployment group".
class humanDeploymentGroupShowView : public DeploymentGroupShowView {
 public:
  humanDeploymentGroupShowView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const ItemFunc<client::DeploymentGroup>& group,
                     const ChildPageFunc<client::DeploymentRunCollection>& runs) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  humanView view;
  context::Context ctx;
  const timing::Clock* clock = &timing::SystemClock();
};

// {"stack_id":…,"deployment_group":{…},"deployment_runs":[…]|null,
//  "summary":{"total_runs","succeeded","failed","pending"},"format_version":"1.0"}
// from every page of runs. Failure line {"error": "failed to show
// deployment group"}.
class jsonDeploymentGroupShowView : public DeploymentGroupShowView {
 public:
  jsonDeploymentGroupShowView(jsonView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const ItemFunc<client::DeploymentGroup>& group,
                     const ChildPageFunc<client::DeploymentRunCollection>& runs) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  Encoder encode = Encode;
};

// The run and the first page of its steps, with the page's truncation
// notice. Failure line "[red][bold]Failure![reset] Could not show
// deployment run".
class humanDeploymentRunShowView : public DeploymentRunShowView {
 public:
  humanDeploymentRunShowView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const ItemFunc<client::DeploymentRun>& run,
                     const ChildPageFunc<client::DeploymentStepCollection>& steps) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  humanView view;
  context::Context ctx;
  const timing::Clock* clock = &timing::SystemClock();
};

// {"deployment_run":{…},"deployment_steps":[…]|null,"format_version":"1.0"}
// from pages read until the last or until 500 steps are gathered.
// Failure line {"error": "failed to show deployment run"}.
class jsonDeploymentRunShowView : public DeploymentRunShowView {
 public:
  jsonDeploymentRunShowView(jsonView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const ItemFunc<client::DeploymentRun>& run,
                     const ChildPageFunc<client::DeploymentStepCollection>& steps) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  Encoder encode = Encode;
};

// The step's rows and the artifacts it offers. Failure line
// "[red][bold]Failure![reset] Could not show deployment step".
class humanDeploymentStepShowView : public DeploymentStepShowView {
 public:
  humanDeploymentStepShowView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const ItemFunc<client::DeploymentStep>& step) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  humanView view;
  context::Context ctx;
};

// {"deployment_step":{…},["plan_artifacts":[…]|"apply_artifacts":[…],]"format_version":"1.0"}.
// Failure line {"error": "failed to show deployment step"}.
class jsonDeploymentStepShowView : public DeploymentStepShowView {
 public:
  jsonDeploymentStepShowView(jsonView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const ItemFunc<client::DeploymentStep>& step) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  Encoder encode = Encode;
};

// ---- the watch views ----

// Watch runs the live tree from page 1 and returns the fetch failure that
// ended it ("error fetching configuration watch config:\n %w") or the
// program's failure. Diags renders the diagnostics and, when one is an
// error, writes "[red][bold]Failure![reset] Could not watch configuration"
// on standard output and returns "failed to watch configuration".
class humanConfigurationWatchView : public humanListSeams {
 public:
  humanConfigurationWatchView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  // The diagnostics are not looked at: the command hands them to Diags first.
  errors::Error Watch(const diagnostics::Diagnostics& diags, const PageFunc<ConfigurationWatchRenderConfig>& page);
  errors::Error Diags(const diagnostics::Diagnostics& diags);

  humanView view;
  context::Context ctx;
};

// Watch renders the diagnostics first; with an error among them it returns
// "[red][bold]Failure![reset] Could not watch deployment group" without
// starting the live tree. Otherwise as the configuration watch, the fetch
// failure wrapped as "error fetching deployment group watch config:\n %w".
class humanDeploymentGroupWatchView : public humanListSeams {
 public:
  humanDeploymentGroupWatchView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Watch(const diagnostics::Diagnostics& diags, const PageFunc<DeploymentGroupWatchRenderConfig>& page);

  humanView view;
  context::Context ctx;
};

// As the group watch, with "…Could not watch deployment run" and "error
// fetching deployment run watch config:\n %w"; the program's failure
// comes back as "Error running program: %v".
class humanDeploymentRunsWatchView : public humanListSeams {
 public:
  humanDeploymentRunsWatchView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Watch(const diagnostics::Diagnostics& diags, const PageFunc<DeploymentRunWatchRenderConfig>& page);

  humanView view;
  context::Context ctx;
};

// ---- the artifact view ----

// Show writes the artifact's bytes exactly as received to the standard-
// output writer: no markup expansion, no visible controls, no line end
// added (a failed write comes back as "error writing the artifact: %w"). Diags
// writes "[red][bold]Failure![reset] Could not retrieve deployment step
// artifact" on standard error when one diagnostic is an error.
class humanDeploymentStepArtifactsView {
 public:
  humanDeploymentStepArtifactsView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Show(const ArtifactFunc& artifact);
  void Diags(const diagnostics::Diagnostics& diags);

  humanView view;
  context::Context ctx;
};

// ---- constructors: the JSON form when json is set, else the human one ----

std::unique_ptr<ConfigurationShowView> NewConfigurationShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                std::shared_ptr<configs::Files> files, bool json,
                                                                std::string stackId);
std::unique_ptr<DeploymentGroupShowView> NewDeploymentGroupShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                    std::shared_ptr<configs::Files> files, bool json);
std::unique_ptr<DeploymentRunShowView> NewDeploymentRunShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                std::shared_ptr<configs::Files> files, bool json);
std::unique_ptr<DeploymentStepShowView> NewDeploymentStepShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                  std::shared_ptr<configs::Files> files, bool json);
std::unique_ptr<humanDeploymentStepArtifactsView> NewDeploymentStepArtifactsView(std::shared_ptr<View> view,
                                                                                 std::shared_ptr<configs::Files> files,
                                                                                 context::Context ctx);
std::unique_ptr<humanConfigurationWatchView> NewConfigurationWatchView(std::shared_ptr<View> view,
                                                                       std::shared_ptr<configs::Files> files,
                                                                       context::Context ctx);
std::unique_ptr<humanDeploymentGroupWatchView> NewDeploymentGroupWatchView(std::shared_ptr<View> view,
                                                                           std::shared_ptr<configs::Files> files,
                                                                           context::Context ctx);
std::unique_ptr<humanDeploymentRunsWatchView> NewDeploymentRunsWatchView(std::shared_ptr<View> view,
                                                                         std::shared_ptr<configs::Files> files,
                                                                         context::Context ctx);

}  // namespace format
