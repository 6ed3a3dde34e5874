/*
 * Prints service lists, as tables for people or as one JSON document for programs; the New
 * functions at the end choose between the two. Both sides pull pages through a page function the
 * caller passes in. The human List reads page 1 and then takes one of three ways: print it if no
 * page follows, join the pages when the terminal is not live, or hand paging over to an
 * interactive model. The JSON lists gather records with readPages and write a single document at
 * the end. List returns its failures to the caller, while diagnostics are printed separately
 * through Diags.
 */
#include "internal/format/list_views.h"

#include <algorithm>

#include "internal/format/event.h"
#include "internal/format/json_error.h"
#include "internal/format/paged.h"
#include "platform/json/json.h"
#include "platform/text/format.h"

namespace format {

namespace {

const char* const kStackListFailure = "[red][bold]Failure![reset] Could not list stacks";

}  // namespace

// ---- the human views ----

template <class Config>
errors::Error humanList<Config>::List(const PageFunc<Config>& page) {
  auto first = page(ctx, 1);
  if (!first.ok()) {
    // An empty text passes the error on as it came. Of the four human views only the stack list
    // words a first-page failure of its own.
    return texts_.firstFailure.empty() ? first.error() : text::Errorf(texts_.firstFailure, first.error());
  }
  View& out = *view.View;
  if (!first->pagination().HasNextPage()) {
    out.Output(first->Renderer(out.Colorizer()).Render(0).first);
    return nullptr;
  }
  // Moves the page in, so that printAll starts from it instead of asking for page 1 again.
  if (!liveTerminal(out)) return printAll(std::move(*first), page);
  // The model is given the page function and not the page read above, so it does its own reading
  // from here on.
  listModel<Config> model(page, std::string(texts_.liveFailure), out.Colorizer(), *clock);
  // Two failures are kept apart: one from running the program gets a prefix here, one stored in
  // the model is returned as it stands.
  if (errors::Error err = runProgram(model, out, ctx); !err.ok()) return text::Errorf("error running program: %w", err);
  return model.errorState;
}

// Joins the pages into one table. The first page supplies the columns and leading lines, later
// ones add only rows and footer lines. Output happens once at the end, so when a later page fails
// the caller gets the error and no partial table is printed.
template <class Config>
errors::Error humanList<Config>::printAll(Config first, const PageFunc<Config>& page) {
  View& out = *view.View;
  ListRenderer all = first.Renderer(out.Colorizer());
  client::Pagination at = first.pagination();
  // A service that pages without end (a page naming itself or an earlier
  // one as next, or empty pages that go on naming more) ends the table too.
  size_t held = all.Collection.Items.size();
  // Here at is the paging record of the page last read and held its own row count; the last
  // argument is the total collected so far. With two pages, n = 1 reads page 2, and n = 2 then
  // finds no next page and stops. Pages are asked for by count, not by the number in NextPage.
  for (int64_t n = 1; readsPageAfter(at, n, held, texts_.cap, all.Collection.Items.size()); ++n) {
    auto next = page(ctx, static_cast<int>(n + 1));
    if (!next.ok()) return text::Errorf(texts_.liveFailure, next.error());
    ListRenderer more = next->Renderer(out.Colorizer());
    held = more.Collection.Items.size();
    // Items are shared pointers, so the rows stay valid after next is gone.
    all.Collection.Items.insert(all.Collection.Items.end(), more.Collection.Items.begin(), more.Collection.Items.end());
    for (auto& line : more.AdditionalFooterLines) {  // each page's footer once
      // Compared by whole line: a note about the configuration repeated on each page appears once,
      // while lines that name different groups are all kept.
      if (std::find(all.AdditionalFooterLines.begin(), all.AdditionalFooterLines.end(), line) ==
          all.AdditionalFooterLines.end()) {
        all.AdditionalFooterLines.push_back(std::move(line));
      }
    }
    at = next->pagination();
  }
  all.Pagination = client::Pagination{};  // no keys: no paging hint
  out.Output(all.Render(0).first);
  return nullptr;
}

template <class Config>
void humanList<Config>::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, texts_.failureLine, texts_.failureOnOutput);
}

// The member templates are defined here and not in a header, so each page type needs its
// instantiation in this list; a new one left out would fail at link time.
template class humanList<StackListRenderConfig>;
template class humanList<ConfigurationListRenderConfig>;
template class humanList<DeploymentGroupListRenderConfig>;
template class humanList<DeploymentRunListRenderConfig>;

// The texts go in by position: first-page failure, later-page failure, the line for Diags, the
// failureOnOutput flag and the cap on rows. The page's error takes the place of %w.
humanListView::humanListView(humanView view, context::Context ctx)
    : humanList(std::move(view), std::move(ctx),
                {"error fetching stacks: %w", "error fetching stacks list config:\n %w", kStackListFailure,
                 /*failureOnOutput=*/false, kJSONListCap}) {}

humanConfigurationListView::humanConfigurationListView(humanView view, context::Context ctx)
    : humanList(std::move(view), std::move(ctx),
                {"", "error fetching stacks list config:\n %w", kStackListFailure, /*failureOnOutput=*/false,
                 kJSONListCap}) {}

// Names no cap, so the field's default holds; the run list below does the same.
humanDeploymentGroupListView::humanDeploymentGroupListView(humanView view, context::Context ctx,
                                                           std::string configurationID)
    : humanList(std::move(view), std::move(ctx),
                {"", "error fetching deployment group watch config:\n %w",
                 "[red][bold]Failure![reset] Could not list deployment groups", /*failureOnOutput=*/true}),
      configurationID(std::move(configurationID)) {}

humanDeploymentRunsListView::humanDeploymentRunsListView(humanView view, context::Context ctx)
    : humanList(std::move(view), std::move(ctx),
                {"", "error fetching deployment run list config:\n %w",
                 "[red][bold]Failure![reset] Could not list deployment runs"}) {}

// ---- the JSON views ----

errors::Error jsonListView::List(const PageFunc<StackListRenderConfig>& page) {
  // Filled by readPages through two functions: one points at the records inside a page, or gives
  // null when the page has no collection; the other turns one record into JSON.
  json::Value::Array stacks;
  auto last = readPages(
      ctx, page, kJSONListCap, "Failed to fetch stacks: ", stacks,
      [](const StackListRenderConfig& cfg) { return cfg.Stacks ? &cfg.Stacks->Stacks : nullptr; },
      [](const client::Stack& s) {
        return json::Value(json::Value::Object{
            {"created_at", s.CreatedAt}, {"id", s.Id}, {"name", s.Name}, {"updated_at", s.UpdatedAt}});
      });
  if (!last.ok()) return last.error();
  // Keys stand in alphabetical order, in the records and in all four documents. Nothing here sorts
  // them, so a new key has to be put in its place by hand.
  json::Value doc(json::Value::Object{{"format_version", std::string(kFormatVersion)},
                                      {"organization_name", organizationName},
                                      {"project_id", projectId},
                                      {"stacks", arrayOrNull(std::move(stacks))}});
  return writeDocument(*view.View, encode, doc, "Failed to marshal stacks list: ");
}

// The failure text is a JSON object too, where the human views pass marked-up prose.
void jsonListView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "{\"error\": \"failed to list stacks\"}");
}

errors::Error jsonConfigurationListView::List(const PageFunc<ConfigurationListRenderConfig>& page) {
  json::Value::Array configurations;
  auto last = readPages(
      ctx, page, kJSONListCap, "Failed to fetch stack configuration list: ", configurations,
      [](const ConfigurationListRenderConfig& cfg) {
        return cfg.Configurations ? &cfg.Configurations->Configurations : nullptr;
      },
      [](const client::Configuration& c) {
        return json::Value(json::Value::Object{{"id", c.Id}, {"sequence_number", json::Value(c.SequenceNumber)}});
      });
  if (!last.ok()) return last.error();
  json::Value doc(json::Value::Object{{"configurations", arrayOrNull(std::move(configurations))},
                                      {"format_version", std::string(kFormatVersion)},
                                      {"stack_id", stackId}});
  return writeDocument(*view.View, encode, doc, "Failed to marshal stack configuration list: ");
}

void jsonConfigurationListView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "{\"error\": \"failed to list stack configurations\"}");
}

errors::Error jsonDeploymentGroupListView::List(const PageFunc<DeploymentGroupListRenderConfig>& page) {
  json::Value::Array groups;
  auto last = readPages(
      ctx, page, kNoCap, "failed to fetch deployment groups: ", groups,
      [](const DeploymentGroupListRenderConfig& cfg) {
        return cfg.DeploymentGroups ? &cfg.DeploymentGroups->DeploymentGroups : nullptr;
      },
      [](const client::DeploymentGroup& g) {
        return json::Value(json::Value::Object{{"created_at", g.CreatedAt},
                                               {"id", g.Id},
                                               {"name", g.Name},
                                               {"status", groupStatus(g)},
                                               {"updated_at", g.UpdatedAt}});
      });
  if (!last.ok()) return last.error();
  // The configuration is the same on every page, so the last page's record serves the whole
  // document. If it is absent, the fields come from this default record, which has to outlive the
  // reference below.
  const client::Configuration none;
  const client::Configuration& cfg = last->StackConfiguration ? *last->StackConfiguration : none;
  // Both values are passed because an absent summary has two meanings: it was not wanted, or it
  // was wanted and could not be read.
  json::Value count =
      diagnosticsCount(last->ConfigurationDiagnosticsSummary.get(), last->ConfigurationDiagnosticsUnavailable);
  // configuration_id comes from the record on the page, not from the id given to the view's
  // constructor. deployment_groups is made an array directly, so no groups give []; the other
  // three lists go through arrayOrNull.
  json::Value doc(json::Value::Object{{"configuration_diagnostics_count", std::move(count)},
                                      {"configuration_id", cfg.Id},
                                      {"configuration_sequence", json::Value(cfg.SequenceNumber)},
                                      {"configuration_status", cfg.Status.Value},
                                      {"deployment_groups", json::Value(std::move(groups))},
                                      {"format_version", std::string(kFormatVersion)}});
  return writeDocument(*view.View, encode, doc, "Failed to marshal deployment groups list: ");
}

void jsonDeploymentGroupListView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "{\"error\": \"failed to list deployment groups\"}");
}

errors::Error jsonDeploymentRunsListView::List(const PageFunc<DeploymentRunListRenderConfig>& page) {
  json::Value::Array runs;
  auto last = readPages(
      ctx, page, kNoCap, "Failed to fetch deployment runs: ", runs,
      [](const DeploymentRunListRenderConfig& cfg) { return cfg.DeploymentRuns ? &cfg.DeploymentRuns->Runs : nullptr; },
      [](const client::DeploymentRun& r) {
        return json::Value(json::Value::Object{
            {"created_at", r.CreatedAt}, {"id", r.Id}, {"status", r.Status.Value}, {"updated_at", r.UpdatedAt}});
      });
  if (!last.ok()) return last.error();
  // Covers a page without a group: the document is still written, with the configuration id and
  // name of a default record.
  const client::DeploymentGroup none;
  const client::DeploymentGroup& group = last->DeploymentGroup ? *last->DeploymentGroup : none;
  json::Value doc(json::Value::Object{{"configuration_id", group.StackConfigurationId},
                                      {"deployment_group_name", group.Name},
                                      {"deployment_runs", arrayOrNull(std::move(runs))},
                                      {"format_version", std::string(kFormatVersion)}});
  return writeDocument(*view.View, encode, doc, "Failed to marshal deployment runs list: ");
}

void jsonDeploymentRunsListView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "{\"error\": \"failed to list deployment runs\"}");
}

// ---- constructors ----

std::unique_ptr<ListView> NewListView(context::Context ctx, std::shared_ptr<View> view, bool json,
                                      std::string projectId, std::string organizationName) {
  // The null is the files pointer, so diagnostics of either view quote no source. The project id
  // and organization name reach only the JSON view.
  if (json) {
    return std::make_unique<jsonListView>(jsonView{std::move(view), nullptr}, std::move(ctx), std::move(projectId),
                                          std::move(organizationName));
  }
  return std::make_unique<humanListView>(humanView{std::move(view), nullptr}, std::move(ctx));
}

std::unique_ptr<ConfigurationListView> NewConfigurationListView(context::Context ctx, std::shared_ptr<View> view,
                                                                bool json, std::string stackId) {
  if (json) {
    return std::make_unique<jsonConfigurationListView>(jsonView{std::move(view), nullptr}, std::move(ctx),
                                                       std::move(stackId));
  }
  return std::make_unique<humanConfigurationListView>(humanView{std::move(view), nullptr}, std::move(ctx));
}

// Takes files, unlike the two constructors above, so its diagnostics can quote source lines. The
// configuration id goes to both kinds of view.
std::unique_ptr<DeploymentGroupListView> NewDeploymentGroupListView(context::Context ctx, std::shared_ptr<View> view,
                                                                    std::shared_ptr<configs::Files> files, bool json,
                                                                    std::string configurationID) {
  if (json) {
    return std::make_unique<jsonDeploymentGroupListView>(jsonView{std::move(view), std::move(files)}, std::move(ctx),
                                                         std::move(configurationID));
  }
  return std::make_unique<humanDeploymentGroupListView>(humanView{std::move(view), std::move(files)}, std::move(ctx),
                                                        std::move(configurationID));
}

// Takes no id: the JSON document reads the configuration id and group name from the group record
// on the last page.
std::unique_ptr<DeploymentRunsListView> NewDeploymentRunsListView(context::Context ctx, std::shared_ptr<View> view,
                                                                  std::shared_ptr<configs::Files> files, bool json) {
  if (json) {
    return std::make_unique<jsonDeploymentRunsListView>(jsonView{std::move(view), std::move(files)}, std::move(ctx));
  }
  return std::make_unique<humanDeploymentRunsListView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

}  // namespace format
