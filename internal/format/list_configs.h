// The pages of the four service lists (stacks, configurations, deployment
// groups, deployment runs) as the list commands' page functions fill them,
// and how each becomes a table (ListRenderer).
//
// Every record and collection in a page is shared and only read; a page
// function builds a fresh configuration for every page it returns.
//
// Example:
//   format::StackListRenderConfig page{.Stacks = collection};
//   auto [frame, widest] = page.Renderer(view.Colorizer()).Render(0);
//   // Stack Name | Stack ID | Created At | Updated At, one row per stack, then " "
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/client/records.h"
#include "internal/format/list_render.h"
#include "platform/markup/markup.h"
#include "platform/moment/moment.h"

namespace format {

// The time cell of the list tables: "Mar 07, 2025 14:05" in the offset the
// time was read in (never converted to local time), "[unknown]" when the
// time is absent (its text was not RFC 3339).
std::string timeCell(const std::optional<moment::Time>& t);

// The rows of a page (none for an absent collection) and what they are
// called: the first item's label, or "Item" for an empty page.
template <class Collection>
client::StackItemCollection itemsOf(const std::shared_ptr<const Collection>& c) {
  std::vector<std::shared_ptr<const client::StackItem>> items;
  if (c != nullptr) items = c->ToStackItems();
  std::string label = items.empty() ? "Item" : items.front()->Label();
  return {std::move(items), std::move(label)};
}

// The page's paging record; all 0 for an absent collection.
template <class Collection>
client::Pagination paginationOf(const std::shared_ptr<const Collection>& c) {
  return c ? c->Pagination : client::Pagination{};
}

struct StackListRenderConfig {
  std::shared_ptr<const client::StackCollection> Stacks;  // present on pages a page function returns

  // Columns "Stack Name", "Stack ID", "Created At", "Updated At"; no
  // leading or footer lines. An absent collection draws an empty table.
  ListRenderer Renderer(const markup::Colorize& colorize) const;
  // The collection's paging record; all 0 when it is absent.
  client::Pagination pagination() const;
};

struct ConfigurationListRenderConfig {
  std::shared_ptr<const client::ConfigurationCollection> Configurations;

  // Columns "Sequence Number" (decimal) and "Configuration ID".
  ListRenderer Renderer(const markup::Colorize& colorize) const;
  client::Pagination pagination() const;
};

struct DeploymentGroupListRenderConfig {
  // The configuration whose groups are listed: read once by the command,
  // the same on every page.
  std::shared_ptr<const client::Configuration> StackConfiguration;
  std::shared_ptr<const client::DeploymentGroupCollection> DeploymentGroups;
  // Read once, only for a configuration whose status is bad; absent
  // otherwise.
  std::shared_ptr<const client::DiagnosticsSummary> ConfigurationDiagnosticsSummary;
  // The command wanted the summary and could not read it.
  bool ConfigurationDiagnosticsUnavailable = false;

  // The line "Deployment Groups for configuration %s:", columns "Name",
  // "ID", "Status" (plain display text) and "Created At", then the
  // footer lines.
  ListRenderer Renderer(const markup::Colorize& colorize) const;
  // In order, each block after an empty line: the note that the
  // configuration has no groups; the counts of its preparation
  // diagnostics, or the note that they could not be read for a failed
  // configuration, each with the command that shows them; the failure
  // block.
  std::vector<std::string> buildAdditionalFooterLines() const;
  // One line per group of the page whose status is bad ("failed",
  // "abandoned"), in page order, naming the command that lists its runs.
  std::vector<std::string> buildFailureFooterLines() const;
  client::Pagination pagination() const;
};

struct DeploymentRunListRenderConfig {
  // The group whose runs are listed: read once, the same on every page;
  // not shown in the table.
  std::shared_ptr<const client::DeploymentGroup> DeploymentGroup;
  std::shared_ptr<const client::DeploymentRunCollection> DeploymentRuns;

  // Columns "Deployment Run ID", "Created At", "Updated At".
  ListRenderer Renderer(const markup::Colorize& colorize) const;
  client::Pagination pagination() const;
};

}  // namespace format
