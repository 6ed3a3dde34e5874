// The detail pages of the service commands: ShowRenderer draws one item as
// `show` prints it (bold label and value rows, then a table of its child
// items), WatchRenderer the frame of a `watch` (a bold header, then a tree
// of levels, one line per item, with status symbol, label, identifier,
// status and elapsed time in columns across all levels, then the hint).
//
// Example:
//   format::WatchNode groups{groupItems};
//   format::WatchRenderer r;
//   r.Header = "Configuration 7";
//   r.RootNode = format::WatchNode{configItems, std::make_shared<format::WatchNode>(groups)};
//   r.Colorize = colorize;
//   auto [frame, widest] = r.Render(previousWidth);
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/client/records.h"
#include "internal/format/live.h"
#include "platform/markup/markup.h"
#include "platform/moment/moment.h"
#include "platform/timing/timing.h"

namespace format {

struct ShowHeaderRow {
  std::string Label;  // the views put the colon in
  std::string Value;
};

struct ShowColumn {
  std::string Name;  // upper-cased when drawn
  std::function<std::string(const client::StackItem&)> ColValue;
};

struct ShowRenderer : LiveViewRenderer {
  std::vector<ShowHeaderRow> HeaderRows;
  client::StackItemCollection Collection;
  std::vector<ShowColumn> Columns;  // none: no table
  client::Pagination Pagination;    // read for the truncation notice
  markup::Colorize Colorize;
  std::vector<std::string> AdditionalFooterLines;

  // The header rows; with columns an empty line, the table and, when there
  // are more children than shown, an empty line and the notice; then the
  // footer lines.
  std::pair<std::string, int> Render(int width) override;
  // The title line, the rule line and one line per item; every column 3
  // wider than its widest cell (cells over 25 become 22 bytes and "...").
  std::vector<std::string> buildTable() const;
  std::vector<int> columnWidths() const;
};

// The status cell of the show pages: the status symbol, a space and the
// status text, expanded.
std::string showStatusDisplay(const client::ItemStatus* status, const markup::Colorize& colorize);

// One level of a watch tree.
struct WatchNode {
  client::StackItemCollection Collection;
  std::shared_ptr<WatchNode> Child;  // the next level; null on the last
  // Worked out by buildTree at every Render of the tree.
  int identifierPadding = 0;
  int lineIndent = 0;

  // This level's lines, then the levels below: a level is drawn whole
  // before the next. Running items count their time up to now.
  std::vector<std::string> Render(const markup::Colorize& colorize, const moment::Time& now) const;
  // Sets lineIndent and identifierPadding here and below, for the longest
  // label (in bytes) and the number of levels of the tree.
  void traverseAndBuild(int longestLabel, int levels, int depth);
};

// The number of nodes in the chain from node; 0 for null.
int totalDepth(const WatchNode* node);
// The greatest label length in bytes along the chain from node, at least
// lengthSoFar.
int longestLabel(const WatchNode* node, int lengthSoFar);

struct WatchRenderer : LiveViewRenderer {
  std::string Header;
  WatchNode RootNode;
  client::Pagination Pagination;  // read for the hint
  markup::Colorize Colorize;
  // Where "now" comes from for the items still running.
  timing::Clock* Clock = &timing::SystemClock();

  // The bold header, the tree, an empty line and the paging hint (always,
  // also without other pages).
  std::pair<std::string, int> Render(int width) override;
  // Lines up every level's status at column 2 × levels + longest label + 40.
  void buildTree();
};

}  // namespace format
