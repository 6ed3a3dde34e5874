#include "internal/format/list_configs.h"

#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace format {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The rows of a page (none for an absent collection) and what they are
// called: the first item's label, or "Item" for an empty page.
template <class Collection>
client::StackItemCollection itemsOf(const std::shared_ptr<const Collection>& c) {
  std::vector<std::shared_ptr<const client::StackItem>> items;
  if (c != nullptr) items = c->ToStackItems();
  std::string label = items.empty() ? "Item" : items.front()->Label();
  return {std::move(items), std::move(label)};
}

template <class Collection>
client::Pagination paginationOf(const std::shared_ptr<const Collection>& c) {
  return c ? c->Pagination : client::Pagination{};
}

std::string identifer(const client::StackItem& i) { return VisibleText(i.Identifer()); }
std::string externalId(const client::StackItem& i) { return VisibleText(i.ExternalId()); }
std::string createdAt(const client::StackItem& i) { return timeCell(i.Timestamps().LowerLimit); }
std::string updatedAt(const client::StackItem& i) { return timeCell(i.Timestamps().UpperLimit); }
std::string statusText(const client::StackItem& i) {
  const client::ItemStatus* s = i.ItemStatus();
  return s != nullptr ? VisibleText(s->ToString()) : "";
}

const char* plural(int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

std::string timeCell(const std::optional<moment::Time>& t) {
  if (!t.has_value()) return "[unknown]";
  int month = std::stoi(t->Format("01"));
  return std::string(kMonths[month - 1]) + " " + t->Format("02, 2006 15:04");
}

// ---- stacks ----

ListRenderer StackListRenderConfig::Renderer(const markup::Colorize& colorize) const {
  ListRenderer r;
  r.Collection = itemsOf(Stacks);
  r.Columns = {{"Stack Name", identifer}, {"Stack ID", externalId}, {"Created At", createdAt}, {"Updated At", updatedAt}};
  r.Pagination = pagination();
  r.Colorize = colorize;
  return r;
}

client::Pagination StackListRenderConfig::pagination() const { return paginationOf(Stacks); }

// ---- configurations ----

ListRenderer ConfigurationListRenderConfig::Renderer(const markup::Colorize& colorize) const {
  ListRenderer r;
  r.Collection = itemsOf(Configurations);
  r.Columns = {{"Sequence Number", externalId}, {"Configuration ID", identifer}};
  r.Pagination = pagination();
  r.Colorize = colorize;
  return r;
}

client::Pagination ConfigurationListRenderConfig::pagination() const { return paginationOf(Configurations); }

// ---- deployment groups ----

ListRenderer DeploymentGroupListRenderConfig::Renderer(const markup::Colorize& colorize) const {
  const client::Configuration none;
  const client::Configuration& cfg = StackConfiguration ? *StackConfiguration : none;
  ListRenderer r;
  r.AdditionalFooterLines = buildAdditionalFooterLines();
  r.LeadingLines = {"Deployment Groups for configuration " + VisibleText(cfg.Id) + ":"};
  r.Collection = itemsOf(DeploymentGroups);
  r.Columns = {{"Name", identifer}, {"ID", externalId}, {"Status", statusText}, {"Created At", createdAt}};
  r.Pagination = pagination();
  r.Colorize = colorize;
  return r;
}

std::vector<std::string> DeploymentGroupListRenderConfig::buildAdditionalFooterLines() const {
  const client::Configuration none;
  const client::Configuration& cfg = StackConfiguration ? *StackConfiguration : none;
  std::vector<std::string> lines;
  if (DeploymentGroups == nullptr || DeploymentGroups->ToStackItems().empty()) {
    lines.emplace_back("");
    lines.emplace_back("No deployment groups were generated for this configuration.");
  }
  const std::string showDiagnostics = "  To view diagnostics, run: zorvath stacks diagnostics -id=" + VisibleText(cfg.Id);
  const client::DiagnosticsSummary* sum = ConfigurationDiagnosticsSummary.get();
  if (sum != nullptr && sum->TotalCount > 0) {
    lines.emplace_back("");
    lines.push_back(text::Sprintf("Configuration has %d preparation %s (%d %s, %d %s).", sum->TotalCount,
                                  plural(sum->TotalCount, "diagnostic", "diagnostics"), sum->ErrorCount,
                                  plural(sum->ErrorCount, "error", "errors"), sum->WarningCount,
                                  plural(sum->WarningCount, "warning", "warnings")));
    lines.push_back(showDiagnostics);
  } else if (ConfigurationDiagnosticsUnavailable && cfg.Status.IsBad()) {
    lines.emplace_back("");
    lines.push_back(text::Sprintf("Configuration status is %s and diagnostics could not be fetched.",
                                  VisibleText(cfg.Status.ToString())));
    lines.push_back(showDiagnostics);
  }
  std::vector<std::string> failures = buildFailureFooterLines();
  if (!failures.empty()) {
    lines.emplace_back("");
    lines.emplace_back("Failed deployment groups detected. Investigate further with:");
    lines.insert(lines.end(), failures.begin(), failures.end());
  }
  return lines;
}

std::vector<std::string> DeploymentGroupListRenderConfig::buildFailureFooterLines() const {
  std::vector<std::string> lines;
  if (DeploymentGroups == nullptr) return lines;
  for (const auto& g : DeploymentGroups->DeploymentGroups) {
    if (g == nullptr || g->Status == nullptr || !g->Status->IsBad()) continue;
    std::string id = VisibleText(g->Id);
    lines.push_back(text::Sprintf("  %s (%s): zorvath stacks deployment-run list -deployment-group-id=%s",
                                  VisibleText(g->Name), id, id));
  }
  return lines;
}

client::Pagination DeploymentGroupListRenderConfig::pagination() const { return paginationOf(DeploymentGroups); }

// ---- deployment runs ----

ListRenderer DeploymentRunListRenderConfig::Renderer(const markup::Colorize& colorize) const {
  ListRenderer r;
  r.Collection = itemsOf(DeploymentRuns);
  r.Columns = {{"Deployment Run ID", externalId}, {"Created At", createdAt}, {"Updated At", updatedAt}};
  r.Pagination = pagination();
  r.Colorize = colorize;
  return r;
}

client::Pagination DeploymentRunListRenderConfig::pagination() const { return paginationOf(DeploymentRuns); }

}  // namespace format
