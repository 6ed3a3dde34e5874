/*
 * Turns pages of configurations, deployment groups, runs and steps into filled renderers. A show
 * page becomes header rows and, where it lists items, a table whose columns are functions called
 * per item; a watch page becomes a chain of tree levels from the parent record down to the listed
 * items. An absent head record is replaced by a default one or an empty level, so the code after
 * it needs no null checks. Elapsed-time columns read the clock while the show renderer is being
 * built, whereas a watch renderer keeps a pointer to the clock and reads it when drawing.
 */
#include "internal/format/show_configs.h"

#include "internal/format/list_configs.h"
#include "internal/format/list_render.h"
#include "internal/format/visible.h"
#include "platform/moment/moment.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace format {

namespace {

// Zero takes the plural, as in "0 errors"; 1 alone gives the singular.
const char* plural(int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

std::string externalIdCell(const client::StackItem& i) { return LiteralLine(i.ExternalId()); }
std::string identiferCell(const client::StackItem& i) { return LiteralLine(i.Identifer()); }

// The status cell of a table row, coloured.
ShowColumn statusColumn(const markup::Colorize& colorize) {
  // The lambda holds its own copy of colorize, because the column lives on in the renderer after
  // the caller's reference may be gone.
  return {"Status", [colorize](const client::StackItem& i) { return showStatusDisplay(i.ItemStatus(), colorize); }};
}

// The elapsed-time cell of a table row, running items counted up to the
// clock's now at the time the page is drawn.
ShowColumn elapsedColumn(const timing::Clock& clock) {
  // Read once and captured by value, so the rows of one table are counted to the same instant.
  // Drawing the same renderer again later shows the same times; a fresh reading needs a new call
  // of Renderer.
  moment::Time now = moment::Time::FromSystem(clock.Now());
  return {"Time Elapsed", [now](const client::StackItem& i) {
            client::Timestamps ts = i.Timestamps();
            const client::ItemStatus* s = i.ItemStatus();
            // An item without a status is treated as not final, the same as one still running.
            return liveTimeDisplay(ts.LowerLimit, ts.UpperLimit, s != nullptr && s->IsFinal(), now);
          }};
}

// One item alone as a level of a watch tree; none for an absent item.
template <class Item>
client::StackItemCollection alone(const std::shared_ptr<const Item>& item, const char* label) {
  client::StackItemCollection c;
  // The label is set even when there is no item. longestLabel also counts the labels of empty
  // levels, so the columns of a watch frame do not shift when the item appears.
  c.Label = label;
  if (item != nullptr) c.Items.push_back(item);
  return c;
}

}  // namespace

// ---- shared footers ----

std::vector<std::string> configurationFooterLines(const client::Configuration* cfg,
                                                  const client::DeploymentGroupCollection* groups,
                                                  const client::DiagnosticsSummary* sum, bool unavailable) {
  std::vector<std::string> lines;
  // A collection that is absent and one that is empty give the same note.
  if (groups == nullptr || groups->ToStackItems().empty()) {
    lines.emplace_back("");
    lines.emplace_back("No deployment groups were generated for this configuration.");
  }
  const std::string id = cfg != nullptr ? LiteralLine(cfg->Id) : "";
  const std::string showDiagnostics = "  To view diagnostics, run: zorvath stacks diagnostics -id=" + id;
  // The total is taken as the service gives it, not added up here. With 3 in total, 1 error and 2
  // warnings the line reads "Configuration has 3 preparation diagnostics (1 error, 2 warnings)."
  if (sum != nullptr && sum->TotalCount > 0) {
    lines.emplace_back("");
    lines.push_back(text::Sprintf("Configuration has %d preparation %s (%d %s, %d %s).", sum->TotalCount,
                                  plural(sum->TotalCount, "diagnostic", "diagnostics"), sum->ErrorCount,
                                  plural(sum->ErrorCount, "error", "errors"), sum->WarningCount,
                                  plural(sum->WarningCount, "warning", "warnings")));
    lines.push_back(showDiagnostics);
  } else if (unavailable && cfg != nullptr && cfg->Status.IsBad()) {
    // Reached when there are no counts to show, the summary was marked unavailable and the status
    // is bad. For a configuration in good state a failed read is passed over silently, since
    // nothing suggests there are diagnostics to look up.
    lines.emplace_back("");
    lines.push_back(text::Sprintf("Configuration status is %s and diagnostics could not be fetched.",
                                  LiteralLine(cfg->Status.ToString())));
    lines.push_back(showDiagnostics);
  }
  // Collected before the heading is written, so the heading appears just when at least one line
  // follows it.
  std::vector<std::string> failures = failedGroupLines(groups);
  if (!failures.empty()) {
    lines.emplace_back("");
    lines.emplace_back("Failed deployment groups detected. Investigate further with:");
    lines.insert(lines.end(), failures.begin(), failures.end());
  }
  return lines;
}

std::vector<std::string> failedGroupLines(const client::DeploymentGroupCollection* groups) {
  std::vector<std::string> lines;
  if (groups == nullptr) return lines;
  for (const auto& g : groups->DeploymentGroups) {
    // A group without a status is not reported: failure has to be stated by the record, it is not
    // inferred from a gap.
    if (g == nullptr || g->Status == nullptr || !g->Status->IsBad()) continue;
    std::string id = LiteralLine(g->Id);
    // The id is used twice, once to name the group and once as the argument, so the command can be
    // copied as it stands.
    lines.push_back(text::Sprintf("  %s (%s): zorvath stacks deployment-run list -deployment-group-id=%s",
                                  LiteralLine(g->Name), id, id));
  }
  return lines;
}

// ---- artifacts ----

std::vector<std::string> offeredArtifacts(std::string_view operationType) {
  // Lowering first makes "Plan" and "PLAN" match as well. Blanks are not trimmed, so " plan"
  // offers nothing.
  std::string op = strings::ToLowerASCII(operationType);
  if (op == "plan") return {"plan-description", "plan-debug-log"};
  if (op == "apply") return {"apply-description", "apply-debug-log"};
  return {};
}

// Walks the offered names rather than the links, so the result keeps the offered order and links
// of other kinds are ignored.
std::vector<std::string> availableArtifacts(const client::DeploymentStep& step) {
  std::vector<std::string> names;
  if (step.Links == nullptr) return names;
  // The temporary vector lives until the loop ends, and the non-const reference lets a name be
  // moved out of it.
  for (auto& name : offeredArtifacts(step.OperationType)) {
    auto it = step.Links->find(name);
    // The link must be a JSON string before as_string is called on it; a null or an object under
    // that name counts as no artifact.
    if (it != step.Links->end() && it->second.is_string() && !it->second.as_string().empty()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// ---- configurations ----

ShowRenderer ConfigurationShowRenderConfig::Renderer(const markup::Colorize& colorize,
                                                     const timing::Clock& clock) const {
  // Takes the place of an absent record, so the rows below are still built, with default values.
  // It must be declared ahead of cfg, which may refer to it until the function returns.
  const client::Configuration none;
  const client::Configuration& cfg = Configuration ? *Configuration : none;
  ShowRenderer r;
  r.HeaderRows = {{"Configuration ID:", LiteralLine(cfg.Id)},
                  {"Sequence Number:", std::to_string(cfg.SequenceNumber)},
                  {"Status:", showStatusDisplay(&cfg.Status, colorize)}};
  // These rows depend on the ingress attributes as a whole; once they are present, an empty branch
  // or sender still gets its row.
  if (const client::IngressAttributes* in = cfg.IngressAttributes.get()) {
    r.HeaderRows.push_back({"Branch:", LiteralLine(in->Branch)});
    r.HeaderRows.push_back({"Commit SHA:", LiteralLine(in->CommitSHA)});
    r.HeaderRows.push_back({"Sender Username:", LiteralLine(in->SenderUsername)});
  }
  r.Collection = itemsOf(DeploymentGroups);
  // Columns are drawn in this order. Name and id come from the generic item interface, so the same
  // cell functions serve the other tables too.
  r.Columns = {{"Deployment Group Name", identiferCell},
               {"Deployment Group ID", externalIdCell},
               statusColumn(colorize),
               elapsedColumn(clock)};
  r.Pagination = paginationOf(DeploymentGroups);
  r.Colorize = colorize;
  r.AdditionalFooterLines = buildAdditionalFooterLines();
  return r;
}

std::vector<std::string> ConfigurationShowRenderConfig::buildAdditionalFooterLines() const {
  return configurationFooterLines(Configuration.get(), DeploymentGroups.get(), ConfigurationDiagnosticsSummary.get(),
                                  ConfigurationDiagnosticsUnavailable);
}

// The bare command lines, without the empty line and the heading that configurationFooterLines
// puts in front of them.
std::vector<std::string> ConfigurationShowRenderConfig::buildFailureFooterLines() const {
  return failedGroupLines(DeploymentGroups.get());
}

client::Pagination ConfigurationShowRenderConfig::pagination() const { return paginationOf(DeploymentGroups); }

WatchRenderer ConfigurationWatchRenderConfig::Renderer(const markup::Colorize& colorize, timing::Clock& clock) const {
  WatchRenderer r;
  // An absent configuration is shown as sequence number 0.
  r.Header = text::Sprintf("[Configuration Sequence Number: %d]", Configuration ? Configuration->SequenceNumber : 0);
  r.RootNode.Collection = alone(Configuration, "Configuration");
  // The null child marks the groups as the last level, which is where the walks over the tree
  // stop.
  r.RootNode.Child = std::make_shared<WatchNode>(WatchNode{itemsOf(DeploymentGroups), nullptr});
  r.Pagination = pagination();
  r.Colorize = colorize;
  // Only the address is kept, so the clock must outlive the renderer. A temporary clock would
  // dangle by the first frame.
  r.Clock = &clock;
  return r;
}

client::Pagination ConfigurationWatchRenderConfig::pagination() const { return paginationOf(DeploymentGroups); }

// ---- deployment groups ----

ShowRenderer DeploymentGroupShowRenderConfig::Renderer(const markup::Colorize& colorize,
                                                       const timing::Clock& clock) const {
  const client::DeploymentGroup none;
  const client::DeploymentGroup& g = DeploymentGroup ? *DeploymentGroup : none;
  ShowRenderer r;
  // A group named web with id g-1 is shown as "web (ID: g-1)".
  r.HeaderRows = {{"Deployment Group:", text::Sprintf("%s (ID: %s)", LiteralLine(g.Name), LiteralLine(g.Id))},
                  {"Status:", showStatusDisplay(g.Status.get(), colorize)}};
  r.Collection = itemsOf(DeploymentRuns);
  r.Columns = {{"Deployment Run ID", externalIdCell}, statusColumn(colorize), elapsedColumn(clock)};
  r.Pagination = paginationOf(DeploymentRuns);
  r.Colorize = colorize;
  return r;
}

std::string DeploymentGroupShowRenderConfig::RenderStatic(const markup::Colorize& colorize,
                                                          const timing::Clock& clock) const {
  // Keeps the text of the frame and drops the second value of the pair.
  return Renderer(colorize, clock).Render(0).first;
}

WatchRenderer DeploymentGroupWatchRenderConfig::Renderer(const markup::Colorize& colorize,
                                                         timing::Clock& clock) const {
  WatchRenderer r;
  // This is the id of the configuration the group belongs to, not of the group itself, which has
  // its own line below the header.
  r.Header = "[Configuration Id: " + LiteralLine(DeploymentGroup ? DeploymentGroup->StackConfigurationId : "") + "]";
  r.RootNode.Collection = alone(DeploymentGroup, "Deployment Group");
  r.RootNode.Child = std::make_shared<WatchNode>(WatchNode{itemsOf(DeploymentRuns), nullptr});
  r.Pagination = pagination();
  r.Colorize = colorize;
  r.Clock = &clock;
  return r;
}

client::Pagination DeploymentGroupWatchRenderConfig::pagination() const { return paginationOf(DeploymentRuns); }

// ---- deployment runs ----

ShowRenderer DeploymentRunShowRenderConfig::Renderer(const markup::Colorize& colorize,
                                                     const timing::Clock& clock) const {
  const client::DeploymentRun none;
  const client::DeploymentRun& run = DeploymentRun ? *DeploymentRun : none;
  ShowRenderer r;
  r.HeaderRows = {{"Deployment Run:", LiteralLine(run.Id)}, {"Status:", showStatusDisplay(&run.Status, colorize)}};
  r.Collection = itemsOf(DeploymentSteps);
  r.Columns = {{"Deployment Step ID", externalIdCell},
               statusColumn(colorize),
               {"Operation Type",
                [](const client::StackItem& i) {
                  // Columns receive the general item type, which is cast back here to reach the
                  // operation type. An item of another kind gives an empty cell.
                  const auto* step = dynamic_cast<const client::DeploymentStep*>(&i);
                  return step != nullptr ? LiteralLine(step->OperationType) : std::string();
                }},
               elapsedColumn(clock)};
  r.Pagination = paginationOf(DeploymentSteps);
  r.Colorize = colorize;
  return r;
}

std::string DeploymentRunShowRenderConfig::RenderStatic(const markup::Colorize& colorize,
                                                        const timing::Clock& clock) const {
  return Renderer(colorize, clock).Render(0).first;
}

WatchRenderer DeploymentRunWatchRenderConfig::Renderer(const markup::Colorize& colorize, timing::Clock& clock) const {
  WatchRenderer r;
  r.Header = "[Configuration Id: " + LiteralLine(DeploymentGroup ? DeploymentGroup->StackConfigurationId : "") + "]";
  r.RootNode.Collection = alone(DeploymentGroup, "Deployment Group");
  // Built from the inside out: the steps are the last level and must exist before the run's node
  // can point to them. The tree is then three levels deep: group, run, steps.
  auto steps = std::make_shared<WatchNode>(WatchNode{itemsOf(DeploymentSteps), nullptr});
  r.RootNode.Child = std::make_shared<WatchNode>(WatchNode{alone(DeploymentRun, "Deployment Run"), steps});
  // Paging follows the steps, since the group and the run are single items.
  r.Pagination = pagination();
  r.Colorize = colorize;
  r.Clock = &clock;
  return r;
}

client::Pagination DeploymentRunWatchRenderConfig::pagination() const { return paginationOf(DeploymentSteps); }

// ---- deployment steps ----

ShowRenderer DeploymentStepShowRenderConfig::Renderer(const markup::Colorize& colorize) const {
  // With no columns set below, Render leaves out the table and its notice. That is also why this
  // page takes no clock.
  const client::DeploymentStep none;
  const client::DeploymentStep& step = DeploymentStep ? *DeploymentStep : none;
  ShowRenderer r;
  r.HeaderRows = {{"Deployment Step:", LiteralLine(step.Id)},
                  {"Status:", showStatusDisplay(&step.Status, colorize)},
                  {"Operation Type:", LiteralLine(step.OperationType)}};
  std::vector<std::string> artifacts = availableArtifacts(step);
  // The heading row depends on there being a name to list. An apply step whose one usable link is
  // apply-description gets the heading and a single row under it.
  if (!artifacts.empty()) {
    r.HeaderRows.push_back({"Artifacts Available:", ""});
    // The label is empty, but Render still puts a blank after it, so the dash ends up behind three
    // blanks.
    for (const auto& a : artifacts) r.HeaderRows.push_back({"", "  - " + a});
  }
  r.Colorize = colorize;
  return r;
}

std::string DeploymentStepShowRenderConfig::RenderStatic(const markup::Colorize& colorize) const {
  return Renderer(colorize).Render(0).first;
}

}  // namespace format
