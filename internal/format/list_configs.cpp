/*
 * Turns one page of service records into a table ready to draw. Each Renderer pairs the page's
 * items with column titles and reader functions, and adds the paging record and the colour
 * expander; cells are read later, when ListRenderer draws its rows. The readers take the general
 * item type, so one set serves all four tables, and absent collections come through as empty
 * tables with zero paging.
 */
#include "internal/format/list_configs.h"

#include "internal/format/show_configs.h"
#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace format {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Cell text is expanded as markup together with its row, so text from the service goes through
// LiteralLine before it gets there.
std::string identifer(const client::StackItem& i) { return LiteralLine(i.Identifer()); }
std::string externalId(const client::StackItem& i) { return LiteralLine(i.ExternalId()); }
std::string createdAt(const client::StackItem& i) { return timeCell(i.Timestamps().LowerLimit); }
std::string updatedAt(const client::StackItem& i) { return timeCell(i.Timestamps().UpperLimit); }
std::string statusText(const client::StackItem& i) {
  // An item may have no status; its cell is then blank.
  const client::ItemStatus* s = i.ItemStatus();
  return s != nullptr ? LiteralLine(s->ToString()) : "";
}

}  // namespace

std::string timeCell(const std::optional<moment::Time>& t) {
  if (!t.has_value()) return "[unknown]";
  // The month comes as two digits counted from 1 and the table counts from 0, so March reads "03"
  // and takes index 2, "Mar". Day, year and clock time come from a second layout.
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
  // Here the external id is the sequence number and the identifier is the configuration's id, so
  // the readers stand in the reverse of the stack table's order.
  r.Columns = {{"Sequence Number", externalId}, {"Configuration ID", identifer}};
  r.Pagination = pagination();
  r.Colorize = colorize;
  return r;
}

client::Pagination ConfigurationListRenderConfig::pagination() const { return paginationOf(Configurations); }

// ---- deployment groups ----

ListRenderer DeploymentGroupListRenderConfig::Renderer(const markup::Colorize& colorize) const {
  // Used when the configuration is absent, so the title line can still be built. It is a named
  // local because cfg refers to it until the function ends.
  const client::Configuration none;
  const client::Configuration& cfg = StackConfiguration ? *StackConfiguration : none;
  ListRenderer r;
  r.AdditionalFooterLines = buildAdditionalFooterLines();
  r.LeadingLines = {"Deployment Groups for configuration " + LiteralLine(cfg.Id) + ":"};
  r.Collection = itemsOf(DeploymentGroups);
  r.Columns = {{"Name", identifer}, {"ID", externalId}, {"Status", statusText}, {"Created At", createdAt}};
  r.Pagination = pagination();
  r.Colorize = colorize;
  return r;
}

std::vector<std::string> DeploymentGroupListRenderConfig::buildAdditionalFooterLines() const {
  return configurationFooterLines(StackConfiguration.get(), DeploymentGroups.get(),
                                  ConfigurationDiagnosticsSummary.get(), ConfigurationDiagnosticsUnavailable);
}

std::vector<std::string> DeploymentGroupListRenderConfig::buildFailureFooterLines() const {
  return failedGroupLines(DeploymentGroups.get());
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
