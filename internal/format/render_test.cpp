// Goldens of the list, show and watch renderers and their utilities.
#include <gtest/gtest.h>

#include <memory>

#include "internal/format/list_render.h"
#include "internal/format/live_test_util.h"
#include "internal/format/show_render.h"
#include "platform/markup/markup.h"
#include "platform/timing/fake.h"

namespace format {
namespace {

// With Disable set, the expected frames hold no escape sequences and can be written as ordinary
// text; tests about colour use a default Colorize instead.
markup::Colorize plain() {
  markup::Colorize c;
  c.Disable = true;
  return c;
}

// The parse result is dereferenced unchecked, so pass only valid RFC 3339 text.
moment::Time at(std::string_view rfc3339) { return *moment::ParseRFC3339(rfc3339); }

std::shared_ptr<client::DeploymentRun> renderRun(std::string id, std::string status, std::string created = "",
                                           std::string updated = "") {
  auto r = std::make_shared<client::DeploymentRun>();
  r->Id = std::move(id);
  r->Status = client::DeploymentRunStatus(std::move(status));
  r->CreatedAt = std::move(created);
  r->UpdatedAt = std::move(updated);
  return r;
}

using format::testutil::lines;

ListColumn idColumn() {
  return {"ID", [](const client::StackItem& i) { return i.Identifer(); }};
}

// ---- widths and cells ----

TEST(VisibleWidth, CountsCharactersAndSkipsEscapes) {
  EXPECT_EQ(visibleWidth(""), 0);
  EXPECT_EQ(visibleWidth("abc"), 3);
  // Six bytes but three characters (3 + 1 + 2 bytes), so a width taken from the byte count would
  // fail here.
  EXPECT_EQ(visibleWidth("✓ é"), 3);
  EXPECT_EQ(visibleWidth("\x1b[31mred\x1b[0m"), 3);
  EXPECT_EQ(visibleWidth("ab\x1b[31"), 2);  // an unfinished sequence runs to the end
  // The spaces go after the text: two visible characters in a width of 4 leave two, placed behind
  // the closing reset.
  EXPECT_EQ(padStringLeft("\x1b[1mab\x1b[0m", 4), "\x1b[1mab\x1b[0m  ");
  // Padding never shortens: text wider than the asked width comes back whole.
  EXPECT_EQ(padLineToWidth("abcdef", 3), "abcdef");
}

// Cut to n visible characters: escape sequences and marks count nothing
// and stay; one passed on the way ends the cut line with a reset.
TEST(CutToWidth, KeepsNVisibleCharactersAndWhatShowsAsNothing) {
  const std::string mark(1, markup::kEscapeMark);
  struct Case {
    std::string in;
    int n;
    std::string want;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 3, "abc"},
      {"abc", 5, "abc"},
      {"abc", 0, ""},
      {"✓ éx", 3, "✓ é"},
      {"\x1b[31mred\x1b[0m", 2, "\x1b[31mre\x1b[0m"},
      {"ab\x1b[31mcd", 2, "ab\x1b[31m\x1b[0m"},  // what follows the last kept character stays
      {"\x1b[31mred\x1b[0m", 3, "\x1b[31mred\x1b[0m"},
      {"ab\x1b[31", 1, "a"},
      {"ab\x1b[31", 2, "ab\x1b[31"},  // an unfinished sequence runs to the end
      {mark + "[red]x", 3, mark + "[re"},
  };
  // In the row with the unfinished sequence cut at 1, that sequence lies behind the dropped "b",
  // so it goes too and no reset is added. Cut at 2, nothing visible is dropped and the text
  // returns unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(cutToWidth(c.in, c.n), c.want) << c.in << " " << c.n;
    // Holds for each row whatever its golden says: cutting and measuring must count characters
    // alike, or a cut line could still be too wide.
    EXPECT_LE(visibleWidth(cutToWidth(c.in, c.n)), c.n) << c.in;
  }
}

TEST(FirstBytes, NeverSplitsACharacter) {
  EXPECT_EQ(firstBytes("abcdef", 3), "abc");
  EXPECT_EQ(firstBytes("ab", 30), "ab");
  EXPECT_EQ(firstBytes("aé", 2), "a");          // é is 2 bytes
  EXPECT_EQ(firstBytes("a✓b", 3), "a");         // ✓ is 3 bytes
  EXPECT_EQ(firstBytes("a✓b", 4), "a✓");
  // Each of these bytes looks like the middle of a character, so backing up would find no start
  // and eat the whole text; the asked length of 3 is kept instead.
  EXPECT_EQ(firstBytes("\x80\x80\x80\x80\x80", 3), "\x80\x80\x80");  // not UTF-8: cut where asked
}

TEST(FormatTableCell, CentresInTwentySixWithTheSpareSpaceOnTheRight) {
  // A cell is 26 characters and then a bar: two letters leave 24 spaces, 12 on each side.
  EXPECT_EQ(formatTableCell("ab"), std::string(12, ' ') + "ab" + std::string(12, ' ') + "|");
  // 23 spare spaces split into 11 and 12.
  EXPECT_EQ(formatTableCell("abc"), std::string(11, ' ') + "abc" + std::string(12, ' ') + "|");
  EXPECT_EQ(formatTableCell(std::string(30, 'x')), std::string(30, 'x') + "|");  // nothing is cut
}

TEST(FormatTableItem, TwentyFiveCharactersWholeTwentySixCut) {
  std::string v25(25, 'a'), v26 = std::string(20, 'b') + "cdefgh";
  // The item's identifier selects the text, so one column yields both lengths.
  ListColumn col{"V", [&](const client::StackItem& i) { return i.Identifer() == "25" ? v25 : v26; }};
  // 25 characters leave one spare space, which goes to the right.
  EXPECT_EQ(col.formatTableItem(*renderRun("25", "")), v25 + " |");
  // The long value keeps 20 characters plus "...", 23 in all; the 3 spare spaces split into 1 and
  // 2.
  EXPECT_EQ(col.formatTableItem(*renderRun("26", "")), " " + std::string(20, 'b') + "...  |");
}

TEST(FormatTableItem, ColouredAndPlainCellsLineUp) {
  markup::Colorize colour;
  ListColumn col{"V", [&](const client::StackItem& i) {
                   return i.Identifer() == "c" ? colour.Color("[red]failed[reset]") : std::string("failed");
                 }};
  std::string coloured = col.formatTableItem(*renderRun("c", "")), bare = col.formatTableItem(*renderRun("p", ""));
  EXPECT_NE(coloured, bare);
  // 26 characters for the cell and one for the bar.
  EXPECT_EQ(visibleWidth(coloured), 27);
  EXPECT_EQ(visibleWidth(bare), 27);
  // The bar moves by exactly the 9 bytes of the two sequences (5 + 4): colour adds bytes to a cell
  // but no columns.
  EXPECT_EQ(coloured.find('|') - bare.find('|'), std::string("\x1b[31m\x1b[0m").size());
}

// ---- notices, labels, identifiers, statuses, times ----

TEST(TruncationNotice, OnlyWithANextPage) {
  client::Pagination p;
  p.TotalCount = 45;
  // A total above the shown count is not enough; without a next page there is no notice.
  EXPECT_EQ(truncationNotice(p, "Stack", 20), "");
  p.NextPage = 2;
  EXPECT_EQ(truncationNotice(p, "Stack", 20), "Showing the first 20 of 45 stacks.");
  // When the shown count equals the total, the "of 45" part is dropped, even though a next page is
  // set.
  EXPECT_EQ(truncationNotice(p, "Stack", 45), "Showing the first 45 stacks.");
  EXPECT_EQ(truncationNotice(p, "Deployment Group", 2), "Showing the first 2 of 45 deployment groups.");
}

TEST(PluralizeLabel, LowerCaseAndAnS) {
  EXPECT_EQ(pluralizeLabel("Deployment Run"), "deployment runs");
  // A label that already ends in "s" gets no second one.
  EXPECT_EQ(pluralizeLabel("Status"), "status");
  EXPECT_EQ(pluralizeLabel(""), "");
  EXPECT_EQ(pluralizeLabel("ÉTAPE"), "étapes");  // full Unicode lower-casing
}

TEST(IdentifierFormatter, ThirtyThreeBytesWholeThirtyFourCut) {
  std::string id33(33, 'a'), id34 = std::string(30, 'b') + "cdef";
  // 30 bytes plus "..." make 33 again, so a cut identifier is as long as the longest whole one.
  EXPECT_EQ(identifierFormatter(id33), "'" + id33 + "'");
  EXPECT_EQ(identifierFormatter(id33).size(), 35u);
  EXPECT_EQ(identifierFormatter(id34), "'" + std::string(30, 'b') + "...'");
  // A cut inside a character backs up to its start.
  std::string wide = std::string(29, 'x') + "✓✓✓";
  // 29 + 3 * 3 = 38 bytes, so it must be cut. Byte 30 is the first byte of a "✓", so the cut falls
  // back to 29.
  EXPECT_EQ(identifierFormatter(wide), "'" + std::string(29, 'x') + "...'");
}

TEST(StatusFormatters, SymbolsAndBracketsInColourAndWithout) {
  markup::Colorize colour;
  client::DeploymentRunStatus good("succeeded"), bad("failed"), neutral("deploying");
  EXPECT_EQ(prefixFormatter(&good, colour), "\x1b[32m✓\x1b[0m");
  EXPECT_EQ(prefixFormatter(&bad, colour), "\x1b[31m✗\x1b[0m");
  // A neutral status carries no colour even when colour is on, and a null status gets the same
  // dash.
  EXPECT_EQ(prefixFormatter(&neutral, colour), "-");
  EXPECT_EQ(prefixFormatter(nullptr, colour), "-");
  EXPECT_EQ(statusFormatter(&good, colour), "\x1b[32m[Succeeded]\x1b[0m");
  EXPECT_EQ(statusFormatter(&bad, plain()), "[Failed]");
  EXPECT_EQ(statusFormatter(&neutral, colour), "[Deploying]");
  EXPECT_EQ(labelFormatter("Deployment Run", colour), "\x1b[4mDeployment Run:\x1b[0m");
  EXPECT_EQ(showStatusDisplay(&good, plain()), "✓ Succeeded");
  EXPECT_EQ(showStatusDisplay(&neutral, colour), "- Deploying");
  // Each of these prefixes is one column wide, escape sequences aside, so the text behind it
  // starts at the same place whatever the status.
  for (const auto* s : {&good, &bad, &neutral}) EXPECT_EQ(visibleWidth(prefixFormatter(s, colour)), 1);
}

// A status word may be any string the service sends. It is still shown, but its raw control bytes
// must not reach the output; one formatter is checked for the escape byte, the other for the bell.
TEST(StatusFormatters, ControlBytesFromTheServiceStayVisible) {
  client::DeploymentRunStatus hostile("x\x1b]0;pwned\x07");
  EXPECT_EQ(statusFormatter(&hostile, plain()).find('\x1b'), std::string::npos);
  EXPECT_EQ(showStatusDisplay(&hostile, plain()).find('\x07'), std::string::npos);
}

TEST(LiveTimeDisplay, Table) {
  moment::Time start = at("2024-05-01T10:00:00Z");
  // Ten minutes after start, which is where the running row's [10m0s] comes from, although its end
  // time is only one minute after start.
  moment::Time now = at("2024-05-01T10:10:00Z");
  struct row {
    std::optional<moment::Time> start, end;
    bool final;
    std::string want;
  };
  // A missing start or end gives [?s], even for a running item whose time is counted to now. The
  // zero time is not missing: it lies at the start of year 1, and 739006 days of 1440 minutes plus
  // 10 hours and 1 minute give 1064169241 minutes. Hours are never split off.
  for (const row& r : {
           row{start, at("2024-05-01T10:00:59.9Z"), true, "[59s]"},
           row{start, at("2024-05-01T10:01:00Z"), true, "[1m0s]"},
           row{start, at("2024-05-01T10:03:07Z"), true, "[3m7s]"},
           row{start, at("2024-05-01T09:59:55Z"), true, "[-5s]"},       // end before start
           row{start, at("2024-05-01T09:59:54.5Z"), true, "[-5s]"},     // toward zero
           row{start, std::nullopt, false, "[?s]"},                      // running, no end time
           row{std::nullopt, at("2024-05-01T10:01:00Z"), true, "[?s]"},
           row{start, at("2024-05-01T10:01:00Z"), false, "[10m0s]"},    // running: up to now
           row{moment::Time(), at("2024-05-01T10:01:00Z"), true, "[1064169241m0s]"},  // the zero time
       }) {
    EXPECT_EQ(liveTimeDisplay(r.start, r.end, r.final, now), r.want);
  }
}

// 18 means that the longest status text has 16 characters.
TEST(StatusColumnWidth, LongestStatusPlusTwo) { EXPECT_EQ(statusColumnWidth(), 18); }

// ---- the list table ----

TEST(ListRenderer, GoldenWithHintVariants) {
  ListRenderer r;
  r.Collection = {{renderRun("sdr-1", "succeeded"), renderRun("sdr-2", "failed")}, "Deployment Run"};
  r.Columns = {idColumn(), {"Status", [](const client::StackItem& i) { return i.ItemStatus()->ToString(); }}};
  r.Colorize = plain();
  r.LeadingLines = {"Deployment runs of group production"};
  r.AdditionalFooterLines = {"footer"};
  std::string header = std::string(12, ' ') + "ID" + std::string(12, ' ') + "|" + std::string(10, ' ') + "Status" +
                       std::string(10, ' ') + "|";
  // "sdr-1" leaves 21 spare spaces (10 and 11), "Succeeded" leaves 17 (8 and 9).
  std::string row1 = std::string(10, ' ') + "sdr-1" + std::string(11, ' ') + "|" + std::string(8, ' ') + "Succeeded" +
                     std::string(9, ' ') + "|";
  std::string row2 = std::string(10, ' ') + "sdr-2" + std::string(11, ' ') + "|" + std::string(10, ' ') + "Failed" +
                     std::string(10, ' ') + "|";
  struct variant {
    int next, prev;
    std::vector<std::string> hint;
  };
  // A page number of 0 means there is no such page. With neither page the hint line is missing
  // altogether; with both, the previous page is named first.
  for (const variant& v : {variant{0, 0, {}}, variant{0, 1, {"Press q to quit, < to go to previous page"}},
                           variant{2, 0, {"Press q to quit, > to go to next page"}},
                           variant{3, 1, {"Press q to quit, < to go to previous page, > to go to next page"}}}) {
    r.Pagination.NextPage = v.next;
    r.Pagination.PrevPage = v.prev;
    auto [frame, widest] = r.Render(0);
    // The line of one space closes the table and is there even when no hint follows it.
    std::vector<std::string> want = {"Deployment runs of group production", header, row1, row2, " "};
    want.insert(want.end(), v.hint.begin(), v.hint.end());
    want.push_back("footer");
    EXPECT_EQ(lines(frame), want);
    // Two cells of 27 make 54. Only the hint naming both pages is longer: 15 + 26 + 22 = 63.
    EXPECT_EQ(widest, v.next > 0 && v.prev > 0 ? 63 : 54);
  }
}

TEST(ListRenderer, EmptyCollectionAndFilling) {
  ListRenderer r;
  r.Collection.Label = "Stack";
  r.Columns = {idColumn()};
  r.Colorize = plain();
  r.Pagination.PrevPage = 1;
  auto [frame, widest] = r.Render(40);
  // Header and closing line are filled to 40 (27 + 13 for the header), while the hint, 41
  // characters long, is neither filled nor cut.
  EXPECT_EQ(lines(frame), (std::vector<std::string>{std::string(12, ' ') + "ID" + std::string(12, ' ') + "|" +
                                                        std::string(13, ' '),
                                                    std::string(40, ' '),
                                                    "Press q to quit, < to go to previous page"}));
  EXPECT_EQ(widest, 41);  // never counts the filling
}

TEST(ListRenderer, ALongColumnTitleIsNotCut) {
  ListRenderer r;
  r.Columns = {{std::string(30, 'T'), [](const client::StackItem&) { return std::string("v"); }}};
  r.Colorize = plain();
  // Shortening to 20 characters and "..." is done for items by formatTableItem; a title goes
  // through whole, so its cell becomes 31 wide.
  EXPECT_EQ(r.buildHeader(), std::string(30, 'T') + "|");
}

TEST(ListRenderer, ColourMarkupOfHeaderAndRows) {
  ListRenderer r;
  r.Collection = {{renderRun("a", "")}, "Deployment Run"};
  r.Columns = {idColumn()};
  auto [frame, widest] = r.Render(0);
  auto l = lines(frame);
  // Black background, bold and underline open before the padded cell, and a single reset follows
  // the bar, so the styling covers the padding too.
  EXPECT_EQ(l[0], "\x1b[40m\x1b[1m\x1b[4m" + formatTableCell("ID") + "\x1b[0m");
  EXPECT_EQ(l[1], "\x1b[4m" + formatTableCell("a") + "\x1b[0m");
  // The width counts visible characters only: one cell of 26 and its bar.
  EXPECT_EQ(widest, 27);
}

// ---- show ----

ShowColumn showColumn(std::string name, std::function<std::string(const client::StackItem&)> f) {
  return {std::move(name), std::move(f)};
}

TEST(ShowRenderer, HeaderRowsWithoutColumnsThenFooter) {
  ShowRenderer r;
  r.HeaderRows = {{"ID:", "sdg-1"}, {"Status:", "- Deploying"}};
  r.Colorize = plain();
  r.AdditionalFooterLines = {"footer"};
  auto [frame, widest] = r.Render(0);
  // Without columns there is no table and no empty line either; the footer follows the header rows
  // directly.
  EXPECT_EQ(frame, "ID: sdg-1\nStatus: - Deploying\nfooter");
  // "Status: " is 8 characters and "- Deploying" is 11.
  EXPECT_EQ(widest, 19);
}

TEST(ShowRenderer, TableWithCutCellAndNotice) {
  ShowRenderer r;
  r.HeaderRows = {{"Name:", "production"}};
  // The second identifier has 26 characters, one more than the 25 that a show cell holds.
  r.Collection = {{renderRun("sdr-1", "failed"), renderRun(std::string(20, 'r') + "abcdef", "deploying")}, "Deployment Run"};
  r.Columns = {showColumn("Id", [](const client::StackItem& i) { return i.Identifer(); }),
               showColumn("Status", [](const client::StackItem& i) { return i.ItemStatus()->ToString(); })};
  // The notice depends on this; its "first 2" is the number of items in the collection.
  r.Pagination.NextPage = 2;
  r.Pagination.TotalCount = 45;
  r.Colorize = plain();
  auto [frame, widest] = r.Render(0);
  std::string cut = std::string(20, 'r') + "ab...";  // 26 characters: 22 bytes and "..."
  auto l = lines(frame);
  // Stops the test on a wrong count, since the checks below index up to l[7].
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0], "Name: production");
  EXPECT_EQ(l[1], "");
  EXPECT_EQ(l[2], "ID" + std::string(26, ' ') + "STATUS");  // the first column is 25 + 3 = 28 wide
  std::string rule;
  // "─" takes three bytes, so the rule is built by appending. Its length is 28 for the first
  // column plus 6 for "STATUS".
  for (int i = 0; i < 34; ++i) rule += "─";
  EXPECT_EQ(l[3], rule);  // as long as the trimmed title
  EXPECT_EQ(l[4], "sdr-1" + std::string(23, ' ') + "Failed");
  EXPECT_EQ(l[5], cut + "   Deploying");
  EXPECT_EQ(l[6], "");
  EXPECT_EQ(l[7], "Showing the first 2 of 45 deployment runs.");
  // The notice is the widest line here, wider than the 37 characters of the last row.
  EXPECT_EQ(widest, 42);
}

TEST(ShowRenderer, ColumnsAndNoItems) {
  ShowRenderer r;
  r.Columns = {showColumn("Id", [](const client::StackItem& i) { return i.Identifer(); })};
  r.Colorize = plain();
  auto [frame, widest] = r.Render(0);
  // Columns without items still draw title and rule, and the empty line before the table is there
  // even without header rows.
  EXPECT_EQ(frame, "\nID\n──");
  EXPECT_EQ(widest, 2);
}

TEST(ShowRenderer, ColouredCellsLineUpWithPlainOnes) {
  markup::Colorize colour;
  ShowRenderer r;
  r.Collection = {{renderRun("a", "failed"), renderRun("b", "deploying")}, "Deployment Run"};
  r.Columns = {showColumn("Status", [&](const client::StackItem& i) { return showStatusDisplay(i.ItemStatus(), colour); }),
               showColumn("Id", [](const client::StackItem& i) { return i.Identifer(); })};
  r.Colorize = colour;
  auto table = r.buildTable();
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "\x1b[1mSTATUS        ID\x1b[0m");
  // "✗ Failed" is 8 visible characters and gets 6 spaces to fill 14; counting the escape bytes
  // would pull the second column to the left.
  EXPECT_EQ(table[2], "\x1b[31m✗\x1b[0m Failed      a");
  EXPECT_EQ(table[3], "- Deploying   b");
  // The widest cell or title plus 3: "- Deploying" gives 11 + 3, "ID" gives 2 + 3.
  EXPECT_EQ(r.columnWidths(), (std::vector<int>{14, 5}));
}

// ---- watch ----

struct watchFixture {
  // The half second shows that durations are cut to whole seconds: a run started at 10:00:00 reads
  // 2m0s.
  timing::FakeClock clock{at("2024-05-01T10:02:00.5Z").ToSystem()};
  WatchRenderer tree() {
    auto cfg = std::make_shared<client::Configuration>();
    cfg->Id = "stc-abc";
    cfg->Status = client::ConfigurationStatus("completed");
    cfg->CreatedAt = "2024-05-01T10:00:00Z";
    cfg->UpdatedAt = "2024-05-01T10:03:07Z";
    auto prod = std::make_shared<client::DeploymentGroup>();
    prod->Name = "production";
    prod->Status = std::make_shared<client::DeploymentGroupStatus>("deploying");
    prod->CreatedAt = "2024-05-01T10:00:00Z";
    // A running item needs an update time as well, since without one its duration would be [?s];
    // the value itself is not used for the sum.
    prod->UpdatedAt = "2024-05-01T10:01:00Z";
    auto staging = std::make_shared<client::DeploymentGroup>();
    staging->Name = "staging";
    staging->Status = std::make_shared<client::DeploymentGroupStatus>("failed");
    staging->CreatedAt = "2024-05-01T10:00:00Z";
    staging->UpdatedAt = "2024-05-01T10:00:59Z";
    WatchRenderer r;
    r.Header = "Configuration 7";
    r.RootNode.Collection = {{cfg}, "Configuration"};
    r.RootNode.Child = std::make_shared<WatchNode>();
    r.RootNode.Child->Collection = {{prod, staging}, "Deployment Group"};
    r.Colorize = plain();
    // The renderer points into this fixture, so the fixture must outlive the renderer that tree()
    // returns.
    r.Clock = &clock;
    return r;
  }
};

TEST(WatchRenderer, StatusesOfEveryLevelStartAtColumnSixty) {
  watchFixture f;
  WatchRenderer r = f.tree();
  auto [frame, widest] = r.Render(0);
  // 60 characters come before each status: 2 per level for two levels, 16 for the longest label
  // and 40. The status then takes 18 and a space, so the time starts after 79.
  EXPECT_EQ(lines(frame),
            (std::vector<std::string>{
                "Configuration 7",
                "  ✓ Configuration: 'stc-abc'                                [Completed]        [3m7s]",
                "    - Deployment Group: 'production'                        [Deploying]        [2m0s]",
                "    ✗ Deployment Group: 'staging'                           [Failed]           [59s]",
                "",
                "Press q to quit",  // on a one-page watch too
            }));
  // 79 characters before the time and 6 for "[3m7s]".
  EXPECT_EQ(widest, 85);
  EXPECT_EQ(r.RootNode.lineIndent, 2);
  // What is left of the 60 for the identifier: 2 of indent, 2 for the symbol, 14 for
  // "Configuration:" and two separating spaces leave 40. One level down, 4 + 2 + 17 + 2 leave 35.
  EXPECT_EQ(r.RootNode.identifierPadding, 40);
  EXPECT_EQ(r.RootNode.Child->lineIndent, 4);
  EXPECT_EQ(r.RootNode.Child->identifierPadding, 35);
}

TEST(WatchRenderer, RunningItemsGrowFinalOnesStay) {
  watchFixture f;
  WatchRenderer r = f.tree();
  // The clock now reads 10:03:05.5, so the running group shows 3m5s while the completed
  // configuration keeps its own span.
  f.clock.Advance(std::chrono::seconds(65));
  auto l = lines(r.Render(0).first);
  EXPECT_TRUE(l[1].ends_with("[3m7s]"));  // final: update minus creation
  EXPECT_TRUE(l[2].ends_with("[3m5s]"));  // running: now minus creation
}

TEST(WatchRenderer, AnEmptyLevelDrawsNothingButItsLabelCounts) {
  watchFixture f;
  WatchRenderer r = f.tree();
  r.RootNode.Child->Collection.Items.clear();
  r.RootNode.Child->Collection.Label = "A Much Longer Level Label";  // 25 bytes
  r.Pagination.NextPage = 2;
  auto l = lines(r.Render(0).first);
  // Header, configuration, empty line and hint; the emptied level has no line of its own.
  ASSERT_EQ(l.size(), 4u);
  // In plain form the first "[" opens the status, so this measures its starting column.
  EXPECT_EQ(visibleWidth(l[1].substr(0, l[1].find('['))), 69);  // 2 * 2 + 25 + 40
  EXPECT_EQ(l[3], "Press q to quit, > to go to next page");
  // An emptied level still counts as a level, and a null node ends the count at 0.
  EXPECT_EQ(totalDepth(&r.RootNode), 2);
  EXPECT_EQ(totalDepth(nullptr), 0);
  // The second argument is the length to beat: 30 stays because the longest label has only 25.
  EXPECT_EQ(longestLabel(&r.RootNode, 30), 30);
}

TEST(WatchRenderer, IdentifiersAreQuotedCutAndMadeVisible) {
  watchFixture f;
  WatchRenderer r = f.tree();
  auto g = std::make_shared<client::DeploymentGroup>();
  g->Name = "evil\x1b[2J" + std::string(40, 'n');
  // No timestamps are set on this group, hence the [?s] below.
  g->Status = std::make_shared<client::DeploymentGroupStatus>("pending");
  r.RootNode.Child->Collection.Items = {g};
  auto l = lines(markup::Unescape(r.Render(0).first));  // as the view writes it
  // Control bytes are spelled out before the cut: "evil\x1b[2J" then has 11 characters, so 19 of
  // the "n" fit into 30. With "..." and quotes the identifier fills all 35 columns of its level,
  // leaving just the separating space.
  EXPECT_EQ(l[2], "    - Deployment Group: 'evil\\x1b[2J" + std::string(19, 'n') + "...' [Pending]          [?s]");
}

}  // namespace
}  // namespace format
