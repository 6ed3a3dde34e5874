/*
 * Lays out detail pages and watch frames as lists of lines and hands them to joinFrame. A show
 * table is measured in one pass and padded in a second, so a column function runs twice per cell
 * and must return the same text both times. A watch frame first writes indents and paddings into
 * its tree and then draws from them, so buildTree has to run before the nodes are rendered.
 */
#include "internal/format/show_render.h"

#include <algorithm>

#include "internal/format/list_render.h"
#include "internal/format/visible.h"
#include "platform/strings/strings.h"
#include "platform/unicode/case.h"

namespace format {

namespace {

constexpr int kShowValueMax = 25;
// Room for the three dots: 22 + 3 = 25, the limit above. The limit is in visible columns but the
// cut is in bytes, so text with multi-byte characters comes out shorter.
constexpr size_t kShowCut = 22;
constexpr int kColumnGap = 3;
constexpr int kIdentifierColumn = 35;

std::string cutShowValue(std::string v) {
  if (visibleWidth(v) > kShowValueMax) return std::string(firstBytes(v, kShowCut)) + "...";
  return v;
}

// Takes a string, not a char, because the rule character "─" is several bytes long in UTF-8.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// ---- show ----

std::vector<int> ShowRenderer::columnWidths() const {
  std::vector<int> widths;
  // Measured in upper case, the form in which the heading is drawn.
  for (const auto& c : Columns) widths.push_back(visibleWidth(unicode::ToUpper(c.Name)));
  for (const auto& item : Collection.Items) {
    for (size_t i = 0; i < Columns.size(); ++i) {
      // Measured after the cut, exactly as buildTable draws it. With the heading STATUS and a
      // longest cell 11 wide, the column is 11 + 3 = 14.
      widths[i] = std::max(widths[i], visibleWidth(cutShowValue(Columns[i].ColValue(*item))));
    }
  }
  for (int& w : widths) w += kColumnGap;
  return widths;
}

std::vector<std::string> ShowRenderer::buildTable() const {
  std::vector<int> widths = columnWidths();
  std::string title;
  for (size_t i = 0; i < Columns.size(); ++i) title += padStringLeft(unicode::ToUpper(Columns[i].Name), widths[i]);
  // Without the trim the rule below would run on under the gap after the last heading.
  title = std::string(strings::TrimRight(title, " "));
  std::vector<std::string> lines;
  lines.push_back(Colorize.Color("[bold]" + title + "[reset]"));
  lines.push_back(repeat("─", visibleWidth(title)));
  for (const auto& item : Collection.Items) {
    std::string row;
    for (size_t i = 0; i < Columns.size(); ++i) row += padStringLeft(cutShowValue(Columns[i].ColValue(*item)), widths[i]);
    lines.push_back(std::string(strings::TrimRight(row, " ")));
  }
  return lines;
}

std::pair<std::string, int> ShowRenderer::Render(int width) {
  std::vector<std::string> lines;
  for (const auto& row : HeaderRows) lines.push_back(Colorize.Color("[bold]" + row.Label + "[reset] " + row.Value));
  // Decided by the columns, not the items: an empty collection still shows its heading and rule.
  if (!Columns.empty()) {
    lines.emplace_back();
    for (auto& l : buildTable()) lines.push_back(std::move(l));
    std::string notice =
        truncationNotice(Pagination, Collection.Label, static_cast<int>(Collection.Items.size()));
    if (!notice.empty()) {
      lines.emplace_back();
      lines.push_back(std::move(notice));
    }
  }
  // No separator is added here; footer blocks bring their own leading empty line.
  lines.insert(lines.end(), AdditionalFooterLines.begin(), AdditionalFooterLines.end());
  return joinFrame(lines, width);
}

std::string showStatusDisplay(const client::ItemStatus* status, const markup::Colorize& colorize) {
  std::string t = status != nullptr ? LiteralLine(status->ToString()) : "";
  return colorize.Color(statusSymbol(status) + " " + t);
}

// ---- watch ----

std::vector<std::string> WatchNode::Render(const markup::Colorize& colorize, const moment::Time& now) const {
  std::vector<std::string> lines;
  for (const auto& item : Collection.Items) {
    const client::ItemStatus* status = item->ItemStatus();
    client::Timestamps ts = item->Timestamps();
    // A negative indent cast to size_t would ask for an enormous string, hence the floor of 0.
    std::string line(static_cast<size_t>(std::max(lineIndent, 0)), ' ');
    line += prefixFormatter(status, colorize);
    line += " " + labelFormatter(Collection.Label, colorize);
    // Cut on the text as shown, escaped after: the marks are no bytes of it.
    line += " " + padStringLeft(markup::Escape(identifierFormatter(VisibleLine(item->Identifer()))), identifierPadding);
    line += " " + padStringLeft(statusFormatter(status, colorize), statusColumnWidth());
    line += " " + liveTimeDisplay(ts.LowerLimit, ts.UpperLimit, status != nullptr && status->IsFinal(), now);
    lines.push_back(std::move(line));
  }
  // The child level follows after all items of this one, not under each of them.
  if (Child) {
    for (auto& l : Child->Render(colorize, now)) lines.push_back(std::move(l));
  }
  return lines;
}

// Padding gives back what indent and label take, so identifiers end in one column. With 3 levels
// and a longest label of 16, depth 1 has 2 + 16 + 39 and depth 2 with a label of 14 has 4 + 14 +
// 39, both 57.
void WatchNode::traverseAndBuild(int longest, int levels, int depth) {
  lineIndent = 2 * depth;
  identifierPadding = 2 * levels - 2 * depth + (longest - static_cast<int>(Collection.Label.size())) + kIdentifierColumn;
  if (Child) Child->traverseAndBuild(longest, levels, depth + 1);
}

int totalDepth(const WatchNode* node) {
  int n = 0;
  for (; node != nullptr; node = node->Child.get()) ++n;
  return n;
}

int longestLabel(const WatchNode* node, int lengthSoFar) {
  for (; node != nullptr; node = node->Child.get()) {
    lengthSoFar = std::max(lengthSoFar, static_cast<int>(node->Collection.Label.size()));
  }
  return lengthSoFar;
}

void WatchRenderer::buildTree() {
  int longest = longestLabel(&RootNode, 0);
  int levels = RootNode.Child ? 1 + totalDepth(RootNode.Child.get()) : 1;
  RootNode.traverseAndBuild(longest, levels, 1);
}

std::pair<std::string, int> WatchRenderer::Render(int width) {
  // Repeated per frame, since the sizes depend on the labels currently in the tree.
  buildTree();
  std::vector<std::string> lines;
  lines.push_back(Colorize.Color("[bold]" + Header + "[reset]"));
  // The clock is read once for the whole tree, and Clock must be set by then.
  for (auto& l : RootNode.Render(Colorize, moment::Time::FromSystem(Clock->Now()))) lines.push_back(std::move(l));
  lines.emplace_back();
  lines.push_back(pagingHint(Pagination));
  return joinFrame(lines, width);
}

}  // namespace format
