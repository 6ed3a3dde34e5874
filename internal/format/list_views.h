// The views of the four service lists: `list` (stacks), `configuration
// list`, `deployment-group list` and `deployment-run list`, each in a human
// and a JSON form.
//
// The command hands a view a page function: given a page number from 1 it
// returns the render configuration of that page (list_configs.h) or the
// service's error. The human views print a list of one page once as a
// table and show a list of several pages live (refreshed every 10 s, paged
// with "<" and ">", ended with "q" or ctrl+c); the JSON views read the
// pages and write one JSON document. A failure leaves nothing half
// written: the view returns it and the command reports it.
//
// Example:
//   auto v = format::NewListView(ctx, meta->View, flags.json, projectId, orgName);
//   errors::Error err = v->List([&](int page) -> errors::Result<format::StackListRenderConfig> {
//     auto stacks = client.ListStacks(ctx, orgName, projectId, page, flags.json ? 100 : 20);
//     if (!stacks.ok()) return stacks.error();
//     return format::StackListRenderConfig{.Stacks = *stacks};
//   });
//   if (!err.ok()) v->Diags(diags.Append(diagnostics::Sourceless(diagnostics::Error, "...", err.Text())));
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/encode.h"
#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "internal/format/list_configs.h"
#include "internal/format/live.h"
#include "internal/format/paged.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/timing/timing.h"

namespace format {


// The refresh interval of the live lists.
inline constexpr timing::Duration kListRefreshInterval = std::chrono::seconds(10);

// ---- the interfaces the commands hold ----

// Each view's Diags renders the diagnostics with its base view and, when
// one of them is an error, writes the view's failure line once. The
// command calls it instead of List when its own checks failed, and with
// the error List returned (as an error diagnostic) when List failed.
template <class Config>
class listView {
 public:
  virtual ~listView() = default;
  virtual errors::Error List(const PageFunc<Config>& page) = 0;
  virtual void Diags(const diagnostics::Diagnostics& diags) = 0;
};

using ListView = listView<StackListRenderConfig>;
using ConfigurationListView = listView<ConfigurationListRenderConfig>;
using DeploymentGroupListView = listView<DeploymentGroupListRenderConfig>;
using DeploymentRunsListView = listView<DeploymentRunListRenderConfig>;

// ---- the live models ----

// The live model of a list and the render configuration of the page it
// shows. Every fetch (the start, each refresh, each page change) calls the
// page function; a failure ends the view with errorState holding it
// wrapped in failure (a format with one %w), a success replaces the page.
// The frame is built anew from the page each time, footer lines included.
// Not copyable: the functions it hands LiveViewModel point into it.
template <class Config>
class listModel : public LiveViewModel {
 public:
  // colorize: the view's expander; clock must outlive the model's commands.
  listModel(PageFunc<Config> page, std::string failure, markup::Colorize colorize, timing::Clock& clock)
      : LiveViewModel(std::move(colorize), kListRefreshInterval, clock),
        page_(std::move(page)),
        failure_(std::move(failure)) {
    updateModelFunc = [this](const context::Context& ctx, int n) -> PageUpdate {
      auto cfg = std::make_shared<errors::Result<Config>>(page_(ctx, n));  // on a task: the model is not touched
      return [this, cfg]() -> errors::Error {
        if (!cfg->ok()) return text::Errorf(failure_, cfg->error());
        config = std::move(**cfg);
        hasNextPage = config.pagination().HasNextPage();
        hasPrevPage = config.pagination().HasPrevPage();
        return nullptr;
      };
    };
    viewDisplayRenderer = [this]() -> std::unique_ptr<LiveViewRenderer> {
      return std::make_unique<ListRenderer>(config.Renderer(this->colorize));
    };
  }
  listModel(const listModel&) = delete;
  listModel& operator=(const listModel&) = delete;

  Config config;

 private:
  PageFunc<Config> page_;
  std::string failure_;
};

using listStackModel = listModel<StackListRenderConfig>;
using listConfigurationModel = listModel<ConfigurationListRenderConfig>;
using listGroupModel = listModel<DeploymentGroupListRenderConfig>;
using listRunModel = listModel<DeploymentRunListRenderConfig>;

// ---- the views ----

// The two seams of the human list and watch views that tests replace: how
// the live program is started, and the clock its refresh timer waits on.
struct humanListSeams {
  LiveProgram runProgram = RunLiveView;
  timing::Clock* clock = &timing::SystemClock();  // never null
  TerminalCheck liveTerminal = BothEndsAreTerminals;  // false: printed once, no keys
};

// The texts that tell the human list views apart; literals, so they
// outlive every view.
struct humanListTexts {
  std::string_view firstFailure;  // wraps a failed first page (one %w); empty: returned unchanged
  std::string_view liveFailure;   // wraps a failed fetch of the live list (one %w)
  std::string_view failureLine;   // written by Diags when there is an error
  bool failureOnOutput = false;   // the failure line on standard output, not standard error
  size_t cap = kNoCap;            // printed without a terminal: pages read while fewer items are gathered
};

// List and Diags of every human list view (the set-ups of their live
// models). List prints the first page once as a table when it is the only
// one; otherwise, with a terminal at both ends, it runs the live list from
// page 1 and returns the fetch failure that ended it, or "error running
// program: %w" when the program failed. Without one (a pipe, a file, a
// script) it prints every page up to the cap of the JSON form as one table,
// without the paging hint; a failed page comes back wrapped as the live
// list wraps it, with nothing printed. Nothing is written before a failed
// first page.
template <class Config>
class humanList : public listView<Config>, public humanListSeams {
 public:
  humanList(humanView view, context::Context ctx, humanListTexts texts)
      : view(std::move(view)), ctx(std::move(ctx)), texts_(texts) {}
  errors::Error List(const PageFunc<Config>& page) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  humanView view;
  context::Context ctx;  // the live program ends when it does

 private:
  errors::Error printAll(Config first, const PageFunc<Config>& page);

  humanListTexts texts_;
};

extern template class humanList<StackListRenderConfig>;
extern template class humanList<ConfigurationListRenderConfig>;
extern template class humanList<DeploymentGroupListRenderConfig>;
extern template class humanList<DeploymentRunListRenderConfig>;

// Failure line "[red][bold]Failure![reset] Could not list stacks" on
// standard error. A failed first page comes back as "error fetching
// stacks: %w", a failed fetch of the live list as "error fetching stacks
// list config:\n %w".
class humanListView : public humanList<StackListRenderConfig> {
 public:
  humanListView(humanView view, context::Context ctx);
};

// The same failure line and live failure, naming stacks; a failed first
// page comes back unchanged.
class humanConfigurationListView : public humanList<ConfigurationListRenderConfig> {
 public:
  humanConfigurationListView(humanView view, context::Context ctx);
};

// Failure line "[red][bold]Failure![reset] Could not list deployment
// groups", on standard output (unlike the other lists); live failure
// "error fetching deployment group watch config:\n %w".
class humanDeploymentGroupListView : public humanList<DeploymentGroupListRenderConfig> {
 public:
  humanDeploymentGroupListView(humanView view, context::Context ctx, std::string configurationID);

  std::string configurationID;  // held, not read
};

// Failure line "[red][bold]Failure![reset] Could not list deployment runs"
// on standard error; live failure "error fetching deployment run list
// config:\n %w".
class humanDeploymentRunsListView : public humanList<DeploymentRunListRenderConfig> {
 public:
  humanDeploymentRunsListView(humanView view, context::Context ctx);
};

// {"format_version":"1.0","organization_name":…,"project_id":…,"stacks":[…]|null}
// from pages read until the last one or until 500 stacks are gathered.
// Failure line {"error": "failed to list stacks"} on standard error.
class jsonListView : public ListView {
 public:
  jsonListView(jsonView view, context::Context ctx, std::string projectId, std::string organizationName)
      : view(std::move(view)),
        ctx(std::move(ctx)),
        projectId(std::move(projectId)),
        organizationName(std::move(organizationName)) {}
  errors::Error List(const PageFunc<StackListRenderConfig>& page) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  Encoder encode = Encode;  // tests hand in one that fails
  std::string projectId;  // empty when no project was named
  std::string organizationName;
};

// {"configurations":[{"id":…,"sequence_number":N},…]|null,"format_version":"1.0","stack_id":…}
// at most 500 configurations as with stacks. Failure line
// {"error": "failed to list stack configurations"}.
class jsonConfigurationListView : public ConfigurationListView {
 public:
  jsonConfigurationListView(jsonView view, context::Context ctx, std::string stackId)
      : view(std::move(view)), ctx(std::move(ctx)), stackId(std::move(stackId)) {}
  errors::Error List(const PageFunc<ConfigurationListRenderConfig>& page) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  Encoder encode = Encode;  // tests hand in one that fails
  std::string stackId;
};

// {"configuration_diagnostics_count":N|null,"configuration_id":…,"configuration_sequence":N,
//  "configuration_status":…,"deployment_groups":[…],"format_version":"1.0"} from every page,
// without a cap; the configuration and its summary from the last page.
// Failure line {"error": "failed to list deployment groups"}.
class jsonDeploymentGroupListView : public DeploymentGroupListView {
 public:
  jsonDeploymentGroupListView(jsonView view, context::Context ctx, std::string configurationID)
      : view(std::move(view)), ctx(std::move(ctx)), configurationID(std::move(configurationID)) {}
  errors::Error List(const PageFunc<DeploymentGroupListRenderConfig>& page) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  Encoder encode = Encode;  // tests hand in one that fails
  std::string configurationID;  // held, not read
};

// {"configuration_id":…,"deployment_group_name":…,"deployment_runs":[…]|null,"format_version":"1.0"}
// from every page, without a cap; the group from the last page. Failure
// line {"error": "failed to list deployment runs"}.
class jsonDeploymentRunsListView : public DeploymentRunsListView {
 public:
  jsonDeploymentRunsListView(jsonView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error List(const PageFunc<DeploymentRunListRenderConfig>& page) override;
  void Diags(const diagnostics::Diagnostics& diags) override;

  jsonView view;
  context::Context ctx;
  Encoder encode = Encode;  // tests hand in one that fails
};

// ---- constructors: the JSON form when json is set, else the human one ----

std::unique_ptr<ListView> NewListView(context::Context ctx, std::shared_ptr<View> view, bool json,
                                      std::string projectId, std::string organizationName);
std::unique_ptr<ConfigurationListView> NewConfigurationListView(context::Context ctx, std::shared_ptr<View> view,
                                                                bool json, std::string stackId);
std::unique_ptr<DeploymentGroupListView> NewDeploymentGroupListView(context::Context ctx, std::shared_ptr<View> view,
                                                                    std::shared_ptr<configs::Files> files, bool json,
                                                                    std::string configurationID);
std::unique_ptr<DeploymentRunsListView> NewDeploymentRunsListView(context::Context ctx, std::shared_ptr<View> view,
                                                                  std::shared_ptr<configs::Files> files, bool json);

}  // namespace format
