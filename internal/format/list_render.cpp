/*
 * Lays out text for a terminal by visible width, then stacks it into tables. Order matters for
 * cells and rows: a value is measured and cut while plain, padded and joined with its neighbours,
 * and only then is markup put around the row and expanded. joinFrame ends the work by padding and
 * joining the lines. No state is kept between calls apart from the status column width, worked out
 * once.
 */
#include "internal/format/list_render.h"

#include "internal/format/visible.h"
#include "platform/text/format.h"
#include "platform/unicode/case.h"
#include "platform/unicode/utf8.h"

namespace format {

namespace {

// A value of up to 25 characters leaves at least one space in its 26-wide cell. A longer one is
// cut to 20 bytes, which with three dots comes to at most 23 characters.
constexpr int kCellWidth = 26;
constexpr int kCellValueMax = 25;
constexpr size_t kCellCut = 20;
constexpr size_t kIdentifierMax = 35;
constexpr size_t kIdentifierCut = 30;

}  // namespace

std::string statusSymbol(const client::ItemStatus* status) {
  if (status != nullptr && status->IsGood()) return "[green]✓[reset]";
  if (status != nullptr && status->IsBad()) return "[red]✗[reset]";
  return "-";
}

// ---- widths ----

namespace {

// The offset of the first visible character of s at or after i, past the
// escape sequences and marks before it, which show as nothing (an
// unfinished sequence runs to the end); s.size() when none is left.
// escapes is set when a sequence was passed.
size_t skipInvisible(std::string_view s, size_t i, bool& escapes) {
  while (i < s.size()) {
    if (s[i] == 0x1b) {
      size_t m = s.find('m', i + 1);
      i = m == std::string_view::npos ? s.size() : m + 1;
      escapes = true;
    } else if (s[i] == markup::kEscapeMark) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

int visibleWidth(std::string_view s) {
  bool escapes = false;
  int n = 0;
  for (size_t i = skipInvisible(s, 0, escapes); i < s.size(); i = skipInvisible(s, i, escapes)) {
    i += unicode::DecodeRune(s.substr(i)).size;
    ++n;
  }
  return n;
}

std::string cutToWidth(std::string_view s, int n) {
  bool escapes = false;
  size_t i = skipInvisible(s, 0, escapes);
  // Each step takes one character and the invisible text behind it, so a colour reset right after
  // the last kept character is kept as well.
  for (int w = 0; w < n && i < s.size(); ++w) i = skipInvisible(s, i + unicode::DecodeRune(s.substr(i)).size, escapes);
  std::string out(s.substr(0, i));
  // Visible text was dropped, and perhaps with it the sequence that ended a colour.
  if (i < s.size() && escapes) out += "\x1b[0m";
  return out;
}

std::string padStringLeft(std::string_view s, int n) {
  std::string out(s);
  int w = visibleWidth(s);
  if (w < n) out.append(static_cast<size_t>(n - w), ' ');
  return out;
}

std::string padLineToWidth(std::string_view s, int n) { return padStringLeft(s, n); }

std::string_view firstBytes(std::string_view s, size_t n) {
  if (n >= s.size()) return s;
  // Example: "aé" is the bytes 61 c3 a9; a cut at 2 would split the é, so it moves back to 1 and
  // leaves "a".
  size_t cut = n;
  // A continuation byte at the cut means a character runs across it; a
  // character has at most three of them.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80; ++back) --cut;
  if ((static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) cut = n;  // not UTF-8 here: cut where asked
  return s.substr(0, cut);
}

// ---- cells and notices ----

std::string formatTableCell(std::string_view text) {
  int w = visibleWidth(text);
  // A text of 5 characters leaves 21 to fill: 10 spaces before it and 11 after.
  int fill = w >= kCellWidth ? 0 : kCellWidth - w;
  std::string out(static_cast<size_t>(fill / 2), ' ');
  out.append(text);
  out.append(static_cast<size_t>(fill - fill / 2), ' ');
  return out + "|";
}

std::string truncationNotice(const client::Pagination& pagination, std::string_view label, int shown) {
  if (pagination.NextPage < 1) return "";
  std::string noun = pluralizeLabel(label);
  // With 20 of 57 stacks shown this gives "Showing the first 20 of 57 stacks."; a total not above
  // shown, 0 included, falls through to the shorter text.
  if (shown < pagination.TotalCount) {
    return text::Sprintf("Showing the first %d of %d %s.", shown, pagination.TotalCount, noun);
  }
  return text::Sprintf("Showing the first %d %s.", shown, noun);
}

std::string pluralizeLabel(std::string_view label) {
  std::string out = unicode::ToLower(label);
  if (!out.empty() && out.back() != 's') out += "s";
  return out;
}

std::string identifierFormatter(std::string_view identifier) {
  // The 2 is for the quotes: 33 bytes make 35 and stay whole, while 34 would make 36 and become 30
  // + 3 + 2 = 35.
  if (identifier.size() + 2 > kIdentifierMax) {
    return "'" + std::string(firstBytes(identifier, kIdentifierCut)) + "...'";
  }
  return "'" + std::string(identifier) + "'";
}

std::string labelFormatter(std::string_view label, const markup::Colorize& colorize) {
  return colorize.Color("[underline]" + std::string(label) + ":[reset]");
}

std::string prefixFormatter(const client::ItemStatus* status, const markup::Colorize& colorize) {
  return colorize.Color(statusSymbol(status));
}

std::string statusFormatter(const client::ItemStatus* status, const markup::Colorize& colorize) {
  std::string t = status != nullptr ? LiteralLine(status->ToString()) : "";
  if (status != nullptr && status->IsGood()) return colorize.Color("[green][" + t + "][reset]");
  if (status != nullptr && status->IsBad()) return colorize.Color("[red][" + t + "][reset]");
  return colorize.Color("[" + t + "]");
}

std::string liveTimeDisplay(const std::optional<moment::Time>& start, const std::optional<moment::Time>& end,
                            bool final, const moment::Time& now) {
  if (!start.has_value() || !end.has_value()) return "[?s]";
  const moment::Time& until = final ? *end : now;
  // Whole seconds of until - start, truncated toward zero; kept in
  // seconds so that far-apart times (the zero time) cannot overflow.
  int64_t secs = until.UnixSeconds() - start->UnixSeconds();
  int64_t nanos = int64_t{until.Nanosecond()} - start->Nanosecond();
  // The seconds were subtracted without their fractions, so one may be too many: 8.9 s to 10.2 s
  // gives 2, corrected to 1. The next line does the same for a span that runs backwards, -2 to -1.
  if (secs > 0 && nanos < 0) secs -= 1;
  if (secs < 0 && nanos > 0) secs += 1;
  if (secs < 60) return text::Sprintf("[%ds]", secs);
  // 125 seconds give "[2m5s]"; there is no hour unit, so two hours read "[120m0s]".
  int64_t minutes = secs / 60;
  return text::Sprintf("[%dm%ds]", minutes, secs - 60 * minutes);
}

std::string pagingHint(const client::Pagination& pagination) {
  std::string hint = "Press q to quit";
  if (pagination.PrevPage > 0) hint += ", < to go to previous page";
  if (pagination.NextPage > 0) hint += ", > to go to next page";
  return hint;
}

int statusColumnWidth() {
  static const int width = static_cast<int>(client::LongestStatusLength()) + 2;
  return width;
}

// ---- the table ----

std::string ListColumn::formatTableItem(const client::StackItem& item) const {
  std::string v = ColValue(item);
  // The test counts characters but the cut counts bytes: 26 two-byte characters come down to 10
  // and the dots.
  if (visibleWidth(v) > kCellValueMax) v = std::string(firstBytes(v, kCellCut)) + "...";
  return formatTableCell(v);
}

std::string ListRenderer::buildHeader() const {
  std::string titles;
  for (const auto& c : Columns) titles += formatTableCell(c.Name);
  return Colorize.Color("[_black_][bold][underline]" + titles + "[reset]");
}

std::vector<std::string> ListRenderer::Renderer(const markup::Colorize& colorize) const {
  std::vector<std::string> rows;
  for (const auto& item : Collection.Items) {
    std::string cells;
    for (const auto& c : Columns) cells += c.formatTableItem(*item);
    // Markup goes on after the cells are measured, since visibleWidth would count unexpanded tags
    // as characters.
    rows.push_back(colorize.Color("[underline]" + cells + "[reset]"));
  }
  return rows;
}

std::pair<std::string, int> ListRenderer::Render(int width) {
  // A copy, so the renderer's own lines stay as they are and it can be drawn again.
  std::vector<std::string> lines = LeadingLines;
  lines.push_back(buildHeader());
  for (auto& row : Renderer(Colorize)) lines.push_back(std::move(row));
  lines.emplace_back(" ");
  if (Pagination.NextPage > 0 || Pagination.PrevPage > 0) lines.push_back(pagingHint(Pagination));
  lines.insert(lines.end(), AdditionalFooterLines.begin(), AdditionalFooterLines.end());
  return joinFrame(lines, width);
}

std::pair<std::string, int> joinFrame(const std::vector<std::string>& lines, int width) {
  int widest = 0;
  // Measured before filling; afterwards no line would be narrower than width. A width of 0 fills
  // nothing.
  for (const auto& l : lines) widest = std::max(widest, visibleWidth(l));
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += padLineToWidth(lines[i], width);
  }
  return {out, widest};
}

}  // namespace format
