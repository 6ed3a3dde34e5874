// The table of a list page (ListRenderer) and the small text utilities
// that the list, show and watch renderers share: visible width and
// filling, cell layout, the truncation notice, plural labels, quoted
// identifiers, status symbols and texts, and the elapsed-time display.
//
// Widths here are visible widths: characters (code points) of a text, not
// counting terminal escape sequences (ESC up to and including the next
// "m"). Colour is written as bracketed markup and expanded at once with the
// expander the caller passes. Nothing here does input or output.
//
// Example:
//   format::ListRenderer r;
//   r.Collection = {runs.ToStackItems(), "Deployment Run"};
//   r.Columns = {{"ID", [](const client::StackItem& i) { return format::VisibleText(i.Identifer()); }}};
//   r.Pagination = runs.Pagination;
//   r.Colorize = colorize;
//   auto [frame, widest] = r.Render(0);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/client/records.h"
#include "internal/format/live.h"
#include "platform/markup/markup.h"
#include "platform/moment/moment.h"

namespace format {

// ---- widths ----

// Characters of s, escape sequences and the escape marks of outside text
// skipped (an unfinished sequence runs to the end of s); an invalid byte
// counts as one.
int visibleWidth(std::string_view s);
// s with trailing spaces up to n visible characters; unchanged when it is
// that wide already. Both keep the text left-aligned: despite its name,
// padStringLeft puts the spaces on the right too.
std::string padStringLeft(std::string_view s, int n);
std::string padLineToWidth(std::string_view s, int n);
// s cut to its first n visible characters (at a character boundary);
// escape sequences and marks are kept, and a cut line that held an escape
// sequence ends with a reset, so no colour runs on past it.
std::string cutToWidth(std::string_view s, int n);
// The first n bytes of s, backed up to the start of a UTF-8 character
// they would split. ASCII is cut exactly at n.
std::string_view firstBytes(std::string_view s, size_t n);

// ---- cells and notices ----

// text centred in a cell of 26 visible characters (an odd spare space on
// the right), then "|"; a wider text makes a wider cell, nothing is cut.
std::string formatTableCell(std::string_view text);
// "Showing the first %d of %d %s." (or "Showing the first %d %s." when
// all are shown) when there is a next page; otherwise "".
std::string truncationNotice(const client::Pagination& pagination, std::string_view label, int shown);
// The label in lower case, with an "s" added unless it ends in one.
std::string pluralizeLabel(std::string_view label);
// "'%s'"; an identifier of 34 bytes or more becomes its first 30 bytes
// and "..." in quotes. At most 35 characters either way.
std::string identifierFormatter(std::string_view identifier);
// "[underline]%s:[reset]", expanded.
std::string labelFormatter(std::string_view label, const markup::Colorize& colorize);
// The markup of the status symbol, unexpanded: "[green]✓[reset]",
// "[red]✗[reset]" or "-".
std::string statusSymbol(const client::ItemStatus* status);
// A green check for a good status, a red cross for a bad one, else "-";
// always one visible character. status may be null (an item without one).
std::string prefixFormatter(const client::ItemStatus* status, const markup::Colorize& colorize);
// The status's display text in brackets, green when good, red when bad.
std::string statusFormatter(const client::ItemStatus* status, const markup::Colorize& colorize);
// The elapsed time in brackets: "[%ds]" under a minute, else "[%dm%ds]";
// "[?s]" when a time is missing. Up to end when final, else up to now.
std::string liveTimeDisplay(const std::optional<moment::Time>& start, const std::optional<moment::Time>& end,
                            bool final, const moment::Time& now);
// "Press q to quit" and the directions there are pages in.
std::string pagingHint(const client::Pagination& pagination);

// The width the watch trees fill status texts to: the longest status
// display text plus 2 (18 with today's status tables). Worked out on the
// first call, not at the start of every process.
int statusColumnWidth();

// ---- the table ----

struct ListColumn {
  std::string Name;
  std::function<std::string(const client::StackItem&)> ColValue;

  // The item's cell: a value wider than 25 becomes its first 20 bytes and
  // "...", then formatTableCell.
  std::string formatTableItem(const client::StackItem& item) const;
};

struct ListRenderer : LiveViewRenderer {
  client::StackItemCollection Collection;
  std::vector<ListColumn> Columns;
  client::Pagination Pagination;  // only NextPage and PrevPage are read
  markup::Colorize Colorize;
  std::vector<std::string> LeadingLines;
  std::vector<std::string> AdditionalFooterLines;

  // Leading lines, header, rows, " ", the paging hint when there is
  // another page, footer lines.
  std::pair<std::string, int> Render(int width) override;
  // One underlined line per item.
  std::vector<std::string> Renderer(const markup::Colorize& colorize) const;
  std::string buildHeader() const;
};

// Lines filled to width and joined by "\n", and the widest of them
// before filling: the last steps of every renderer's Render.
std::pair<std::string, int> joinFrame(const std::vector<std::string>& lines, int width);

}  // namespace format
