// The four list views, human and JSON, over scripted page functions. The
// live lists run through the program seam: a stand-in drives the model as
// the terminal loop would (start, keys, refreshes), on a fake clock.
#include "internal/format/list_views.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "internal/format/json_error.h"
#include "internal/format/live_test_util.h"
#include "internal/format/view_test_util.h"
#include "platform/json/json.h"
#include "platform/text/format.h"
#include "platform/timing/fake.h"

namespace format {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testutil::all;
using testutil::fakeProgram;
using testutil::lines;
using testutil::pageOf;

// ---- pages ----

std::shared_ptr<client::Stack> stack(int i) {
  // Only the id and the name depend on i; the times are the same for each stack. The creation time
  // carries the offset +02:00, so a cell that reads 14:05 proves the written time is shown, where
  // UTC would give 12:05.
  auto s = std::make_shared<client::Stack>();
  s->Id = text::Sprintf("st-%d", i);
  s->Name = text::Sprintf("stack-%d", i);
  s->CreatedAt = "2025-03-07T14:05:09+02:00";
  s->UpdatedAt = "2025-12-31T23:59:00Z";
  return s;
}

// An empty status leaves Status null instead of pointing at an empty text, the case that the table
// shows as an empty cell and the JSON document as null. The configuration id stays "stc-1"
// whatever i is; the JSON run list takes its configuration_id from here.
std::shared_ptr<client::DeploymentGroup> group(int i, std::string status = "succeeded") {
  auto g = std::make_shared<client::DeploymentGroup>();
  g->Id = text::Sprintf("sdg-%d", i);
  g->Name = text::Sprintf("group-%d", i);
  if (!status.empty()) g->Status = std::make_shared<client::DeploymentGroupStatus>(status);
  g->CreatedAt = "2025-01-02T03:04:05Z";
  g->UpdatedAt = "2025-01-02T03:09:05Z";
  g->StackConfigurationId = "stc-1";
  return g;
}

std::shared_ptr<client::DeploymentRun> run(int i) {
  auto r = std::make_shared<client::DeploymentRun>();
  r->Id = text::Sprintf("sdr-%d", i);
  r->Status = client::DeploymentRunStatus("deploying");
  r->CreatedAt = "2025-01-02T03:04:05Z";
  // The offset -05:00 makes this time 09:05 in UTC, so a cell showing 04:05 can come only from the
  // text's own offset.
  r->UpdatedAt = "2025-01-02T04:05:06-05:00";
  return r;
}

// Id and sequence number come from the same number: configuration(4) is "stc-4" with sequence 4,
// so a test can tell which page or call a value stems from.
std::shared_ptr<client::Configuration> configuration(int seq, std::string status = "completed") {
  auto c = std::make_shared<client::Configuration>();
  c->Id = text::Sprintf("stc-%d", seq);
  c->SequenceNumber = seq;
  c->Status = client::ConfigurationStatus(std::move(status));
  return c;
}

// A paged service over total records: records of page p are make(i) for
// their 1-based index i. Counts what was asked and can fail on one page.
template <class Config>
struct pager {
  int total = 0;
  int size = 20;
  int failOn = 0;  // the page that fails; 0: none
  // Page numbers in the order they were asked for, repeats included; tests compare it to prove how
  // often a view fetches.
  std::vector<int> asked;
  // Builds the page from the records first to last, both inclusive. It is a plain member so that a
  // test can wrap it and alter what a page holds.
  std::function<void(Config&, int first, int last, const client::Pagination&)> fill;

  errors::Result<Config> operator()(int page) {
    // Recorded before the failure check, so a page that fails counts as asked too.
    asked.push_back(page);
    if (page == failOn) return errors::New("Get \"https://qcp.example/api\": connection refused");
    Config cfg;
    // With total 21 and size 20, page 2 runs from 21 to min(21, 40) = 21, one record. With total
    // 0, page 1 runs from 1 to 0, so the loops in fill add nothing and the page is empty but
    // valid.
    int first = (page - 1) * size + 1;
    int last = std::min(total, page * size);
    fill(cfg, first, last, pageOf(page, total, size));
    return cfg;
  }
  PageFunc<Config> func() {
    // The function points into this pager: the pager must stay alive and in place while a view
    // uses it, and the pages asked are counted here, not in a copy.
    return [this](const context::Context&, int page) { return (*this)(page); };
  }
};

pager<StackListRenderConfig> stacks(int total, int size = 20) {
  pager<StackListRenderConfig> p;
  p.total = total;
  p.size = size;
  // Captures nothing, so the pager can be returned and copied freely. The collection is set even
  // when the range is empty; a list without records is an empty collection, not a null one.
  p.fill = [](StackListRenderConfig& cfg, int first, int last, const client::Pagination& pg) {
    auto c = std::make_shared<client::StackCollection>();
    for (int i = first; i <= last; ++i) c->Stacks.push_back(stack(i));
    c->Pagination = pg;
    cfg.Stacks = c;
  };
  return p;
}

pager<ConfigurationListRenderConfig> configurations(int total, int size = 20) {
  pager<ConfigurationListRenderConfig> p;
  p.total = total;
  p.size = size;
  p.fill = [](ConfigurationListRenderConfig& cfg, int first, int last, const client::Pagination& pg) {
    auto c = std::make_shared<client::ConfigurationCollection>();
    for (int i = first; i <= last; ++i) c->Configurations.push_back(configuration(i));
    c->Pagination = pg;
    cfg.Configurations = c;
  };
  return p;
}

pager<DeploymentGroupListRenderConfig> groups(int total, int size = 20) {
  pager<DeploymentGroupListRenderConfig> p;
  p.total = total;
  p.size = size;
  p.fill = [](DeploymentGroupListRenderConfig& cfg, int first, int last, const client::Pagination& pg) {
    auto c = std::make_shared<client::DeploymentGroupCollection>();
    for (int i = first; i <= last; ++i) c->DeploymentGroups.push_back(group(i));
    c->Pagination = pg;
    cfg.DeploymentGroups = c;
    // Each page carries the same completed configuration "stc-4" and no diagnostics summary; tests
    // that need a summary wrap fill and add one.
    cfg.StackConfiguration = configuration(4);
  };
  return p;
}

pager<DeploymentRunListRenderConfig> runs(int total, int size = 20) {
  pager<DeploymentRunListRenderConfig> p;
  p.total = total;
  p.size = size;
  p.fill = [](DeploymentRunListRenderConfig& cfg, int first, int last, const client::Pagination& pg) {
    auto c = std::make_shared<client::DeploymentRunCollection>();
    for (int i = first; i <= last; ++i) c->Runs.push_back(run(i));
    c->Pagination = pg;
    cfg.DeploymentRuns = c;
    // The group the runs belong to is "group-9" of configuration "stc-1"; both values turn up at
    // the top of the JSON run document but not in the table.
    cfg.DeploymentGroup = group(9, "deploying");
  };
  return p;
}

// ---- output ----

// A row of cells as the table draws them (the cell layout itself is the
// table renderer's, tested with it).
std::string row(std::initializer_list<std::string> cells) {
  std::string out;
  // The cells are joined without a separator, so the result compares equal to a whole line of the
  // printed table.
  for (const auto& c : cells) out += formatTableCell(c);
  return out;
}

// ---- the program seam ----

template <class V>
V& seamed(V& v, fakeProgram& p) {
  // Must be answered here: with false, a list of several pages is printed as one table and the
  // program is never started, so the tests of the live list would fail or depend on where they
  // run.
  v.liveTerminal = [](const View&) { return true; };  // a terminal at both ends
  v.runProgram = p.func();
  // Hands the view back so that List can be called in the same expression; the program must
  // outlive that call.
  return v;
}

// ---- stacks ----

TEST(StackList, OnePageIsPrintedOnceWithoutProgramOrHint) {
  format::testutil::Streams s;
  humanListView v(humanView{s.view(/*noColor=*/true), nullptr}, context::Context::Background());
  // Would run if the view wrongly chose the live list; its started flag then shows it.
  fakeProgram prog;
  auto svc = stacks(7);
  ASSERT_TRUE(seamed(v, prog).List(svc.func()).ok());
  EXPECT_FALSE(prog.started);
  // The page fetched to find out whether there are more is the one printed; a second request for
  // page 1 would show here.
  EXPECT_EQ(svc.asked, std::vector<int>{1});
  // One Output call: the table, then its line end.
  ASSERT_EQ(s.out->get().size(), 2u);
  auto got = lines(all(*s.out));
  // Header, seven rows, the line holding one space, and the empty piece after the last line end:
  // ten in all.
  ASSERT_EQ(got.size(), 1 + 7 + 1 + 1u);
  EXPECT_EQ(got[0], row({"Stack Name", "Stack ID", "Created At", "Updated At"}));
  EXPECT_EQ(got[1], row({"stack-1", "st-1", "Mar 07, 2025 14:05", "Dec 31, 2025 23:59"}));
  EXPECT_EQ(got[7], row({"stack-7", "st-7", "Mar 07, 2025 14:05", "Dec 31, 2025 23:59"}));
  EXPECT_EQ(got[8], " ");
  EXPECT_EQ(got[9], "");
  EXPECT_EQ(all(*s.err), "");
}

TEST(StackList, NoStacksGiveTheHeaderAndTheBlankLineOnly) {
  format::testutil::Streams s;
  humanListView v(humanView{s.view(true), nullptr}, context::Context::Background());
  auto svc = stacks(0);
  ASSERT_TRUE(v.List(svc.func()).ok());
  // No records is a success, not a failure: the header is still printed, then the line with a
  // single space. The range for page 1 of an empty service is 1 to 0, so no row is built.
  EXPECT_EQ(all(*s.out), row({"Stack Name", "Stack ID", "Created At", "Updated At"}) + "\n \n");
}

TEST(StackList, CellsCutLongNamesShowUnknownTimesAndKeepOutsideBytesVisible) {
  format::testutil::Streams s;
  humanListView v(humanView{s.view(true), nullptr}, context::Context::Background());
  PageFunc<StackListRenderConfig> page = [](const context::Context&, int) -> errors::Result<StackListRenderConfig> {
    auto c = std::make_shared<client::StackCollection>();
    auto st = stack(1);
    // More than fits a cell: the first 20 characters, "a" to "t", are kept and "..." is added.
    st->Name = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    // Not an RFC 3339 time. This one and the empty text below must give the same "[unknown]" cell
    // and must not fail the list.
    st->CreatedAt = "07/03/2025";
    st->UpdatedAt = "";
    c->Stacks = {st, nullptr};  // an absent entry is left out
    auto bell = stack(2);
    // A control byte from the service must not reach the terminal as such; the row below expects
    // it as the four visible characters \x07.
    bell->Name = "ring\x07";
    c->Stacks.push_back(bell);
    return StackListRenderConfig{c};
  };
  ASSERT_TRUE(v.List(page).ok());
  auto got = lines(all(*s.out));
  // Header, two rows, the line with one space and the last empty piece. Three entries went in, so
  // the null one left no row behind, not even an empty one.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1], row({"abcdefghijklmnopqrst...", "st-1", "[unknown]", "[unknown]"}));
  EXPECT_EQ(got[2], row({"ring\\x07", "st-2", "Mar 07, 2025 14:05", "Dec 31, 2025 23:59"}));
}

TEST(TimeCell, KeepsTheOffsetTheTextCarried) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"2025-03-07T14:05:09+02:00", "Mar 07, 2025 14:05"},
      {"2025-03-07T23:30:00-05:00", "Mar 07, 2025 23:30"},  // 04:30 the next day in UTC
      {"2024-01-01T00:00:00.123456Z", "Jan 01, 2024 00:00"},
      {"0999-11-09T09:09:09Z", "Nov 09, 0999 09:09"},
  };
  // Besides the offset, the cases hold that a fraction of a second is dropped and that the year
  // keeps four digits, "0999" and not "999".
  for (const auto& c : cases) {
    auto t = moment::ParseRFC3339(c.text);
    ASSERT_TRUE(t.ok()) << c.text;
    EXPECT_EQ(timeCell(*t), c.want) << c.text;
  }
  // An absent time gives the text that the table also shows for a time it cannot parse.
  EXPECT_EQ(timeCell(std::nullopt), "[unknown]");
}

TEST(StackList, SeveralPagesRunTheLiveListPagedWithKeys) {
  format::testutil::Streams s;
  humanListView v(humanView{s.view(true), nullptr}, context::Context::Background());
  fakeProgram prog;
  // Forward to the last page, then back to the first: this covers both keys and the hints at both
  // ends.
  prog.script = {">", "<"};
  // One record more than a page holds, the smallest list that has a second page and so goes live.
  auto svc = stacks(21);
  ASSERT_TRUE(seamed(v, prog).List(svc.func()).ok());
  ASSERT_TRUE(prog.started);
  EXPECT_EQ(prog.interval, std::chrono::seconds(10));
  // The view's first page, the model's start, then the two pages.
  EXPECT_EQ(svc.asked, (std::vector<int>{1, 1, 2, 1}));
  // One frame for the start and one for each of the two keys.
  ASSERT_EQ(prog.frames.size(), 3u);

  auto first = lines(prog.frames[0]);
  // Header, 20 rows, the blank line and the hint.
  ASSERT_EQ(first.size(), 1 + 20 + 2u);
  EXPECT_THAT(first[20], HasSubstr("stack-20"));
  EXPECT_EQ(first[21], " ");  // the first frame is not filled out
  EXPECT_THAT(first[22], ::testing::StartsWith("Press q to quit, > to go to next page"));

  auto second = lines(prog.frames[1]);
  // Header, the single row of record 21, the blank line and the hint.
  ASSERT_EQ(second.size(), 1 + 1 + 2u);
  EXPECT_THAT(second[1], HasSubstr("stack-21"));
  EXPECT_THAT(second[3], ::testing::StartsWith("Press q to quit, < to go to previous page"));
  // On the last page there is nowhere to go, so the key for the next page must not be offered.
  EXPECT_THAT(second[3], Not(HasSubstr(">")));
  // The space after the number matters: plain "stack-1" would also match "stack-10" to "stack-19".
  EXPECT_THAT(prog.frames[2], HasSubstr("stack-1 "));
  // The live list draws through the program only.
  EXPECT_EQ(all(*s.out), "");
}

TEST(StackList, TheRefreshWaitsTenSecondsOnTheClockAndDrawsTheNewPage) {
  // Time stands still until Advance is called, so the test takes no real ten seconds and can look
  // at the moment just before the timer fires.
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  format::testutil::Streams s;
  humanListView v(humanView{s.view(true), nullptr}, context::Context::Background());
  v.clock = &clock;
  auto svc = stacks(21);
  bool renamed = false;  // the service renames the first stack meanwhile
  // Copied before fill is replaced; if the new function called svc.fill itself, it would call
  // itself without end.
  auto inner = svc.fill;
  svc.fill = [&, inner](StackListRenderConfig& cfg, int first, int last, const client::Pagination& pg) {
    inner(cfg, first, last, pg);
    if (!renamed) return;
    // A copy of the collection with its first entry exchanged takes the place of the old one, so
    // what inner built is not changed in place.
    auto c = std::make_shared<client::StackCollection>(*cfg.Stacks);
    c->Stacks[0] = stack(99);
    cfg.Stacks = c;
  };
  std::string before, after;
  v.liveTerminal = [](const View&) { return true; };  // a terminal at both ends
  // Plays the terminal loop by hand, since the test has to stop between a command and its message,
  // which the scripted program does not show.
  v.runProgram = [&](LiveViewModel& m, const View&, const context::Context&) -> errors::Error {
    auto [done, end] = context::WithCancel(context::Context::Background());
    // Read from the inside out: Init gives the fetch command, running it yields the message with
    // page 1, and Update applies that page and hands back the command that waits for the refresh.
    tui::Cmd timer = m.Update(m.Init()(done));  // the first page, then its timer
    before = m.View();
    tui::Msg msg;
    // The timer blocks until the clock moves, so it runs on its own thread while this one drives
    // the clock. The context is copied into the lambda under its own name, which also works where
    // a structured binding cannot be captured directly.
    std::thread t([&, done = done] { msg = timer(done); });
    // The thread must be waiting on the clock before time moves. If Advance came first, the ten
    // seconds would be counted from the later moment and the join below could hang.
    clock.BlockUntilWaiters(1);
    // Changed while the other thread only waits for the clock; the fetch that reads it runs
    // further down on this thread, after the join.
    renamed = true;
    clock.Advance(std::chrono::seconds(9));
    EXPECT_EQ(clock.Waiters(), 1u);  // not yet
    clock.Advance(std::chrono::seconds(1));
    // The thread writes msg, so it may be read only after the join.
    t.join();
    // The timer yields a tick, not a page: the fetch is a separate command that Update gives back
    // for the tick.
    EXPECT_NE(std::any_cast<tickMsg>(&msg), nullptr);
    (void)m.Update(m.Update(msg)(done));  // the page again; hands back the next timer, which is never run
    end();
    m.cancelTickerCtx();
    after = m.View();
    return nullptr;
  };
  ASSERT_TRUE(v.List(svc.func()).ok());
  // The view's first page, the model's start and the one refresh; a refresh asks for the page on
  // show, not for the next one.
  EXPECT_EQ(svc.asked, (std::vector<int>{1, 1, 1}));
  EXPECT_THAT(before, Not(HasSubstr("stack-99")));
  EXPECT_THAT(after, HasSubstr("stack-99"));
}

// ---- failures of the human lists ----

TEST(HumanLists, FailuresComeBackWrappedAndWriteNothing) {
  // Must match the text the pager fails with, character for character, as the expected errors are
  // built from it.
  const std::string cause = "Get \"https://qcp.example/api\": connection refused";
  struct Case {
    std::string name;
    int failOn;
    std::vector<std::string> script;
    std::string want;
  };
  // The service is taken by value, so failOn is set on a copy that belongs to this case alone.
  // That copy lives until the lambda returns, as func() needs, and so past the List call.
  auto check = [&](auto& view, auto svc, const Case& c, format::testutil::Streams& s) {
    SCOPED_TRACE(c.name);
    fakeProgram prog;
    prog.script = c.script;
    svc.failOn = c.failOn;
    view.liveTerminal = [](const View&) { return true; };  // a terminal at both ends
    view.runProgram = prog.func();
    errors::Error err = view.List(svc.func());
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.Text(), c.want);
    // Both streams stay empty: the view returns the failure and leaves the reporting to its
    // caller, so an error printed here would appear twice.
    EXPECT_EQ(all(*s.out), "");
    EXPECT_EQ(all(*s.err), "");
  };
  {
    // A failure on page 1 hits the view's own first fetch, before a program is started. A failure
    // on page 2 needs the key ">" to get there, and so comes from the live model with its other
    // wrapping. The 30 records make two pages.
    Case cases[] = {
        {"stacks, first page", 1, {}, "error fetching stacks: " + cause},
        {"stacks, paging", 2, {">"}, "error fetching stacks list config:\n " + cause},
    };
    for (const auto& c : cases) {
      format::testutil::Streams s;
      humanListView v(humanView{s.view(true), nullptr}, {});
      check(v, stacks(30), c, s);
    }
  }
  {
    // The first failure comes back without a prefix, while the live one speaks of stacks just as
    // the stack list does; both texts are expected as they stand.
    Case cases[] = {
        {"configurations, first page", 1, {}, cause},
        {"configurations, paging", 2, {">"}, "error fetching stacks list config:\n " + cause},
    };
    for (const auto& c : cases) {
      format::testutil::Streams s;
      humanConfigurationListView v(humanView{s.view(true), nullptr}, {});
      check(v, configurations(30), c, s);
    }
  }
  {
    // As with configurations, a failed first page is unchanged; only the live failure carries a
    // prefix, which here says "watch config".
    Case cases[] = {
        {"groups, first page", 1, {}, cause},
        {"groups, paging", 2, {">"}, "error fetching deployment group watch config:\n " + cause},
    };
    for (const auto& c : cases) {
      format::testutil::Streams s;
      humanDeploymentGroupListView v(humanView{s.view(true), nullptr}, {}, "stc-4");
      check(v, groups(30), c, s);
    }
  }
  {
    Case cases[] = {
        {"runs, first page", 1, {}, cause},
        {"runs, paging", 2, {">"}, "error fetching deployment run list config:\n " + cause},
    };
    for (const auto& c : cases) {
      format::testutil::Streams s;
      humanDeploymentRunsListView v(humanView{s.view(true), nullptr}, {});
      check(v, runs(30), c, s);
    }
  }
}

TEST(HumanLists, AFailedRefreshEndsTheLiveListWithTheWrappedFailure) {
  format::testutil::Streams s;
  humanListView v(humanView{s.view(true), nullptr}, {});
  auto svc = stacks(30);
  // The start refetches page 1; the refresh after it fails.
  std::vector<int> calls;
  PageFunc<StackListRenderConfig> page = [&](const context::Context&, int n) -> errors::Result<StackListRenderConfig> {
    calls.push_back(n);
    // Counted by calls and not by page number, because the view, the model's start and the refresh
    // all ask for page 1; only the third of them may fail.
    if (calls.size() == 3) return errors::New("service unavailable");
    return svc(n);
  };
  fakeProgram prog;
  // The key after the refresh must have no effect, since the failure has ended the list by then;
  // had it been handled, page 2 would appear among the calls.
  prog.script = {"tick", ">"};
  errors::Error err = seamed(v, prog).List(page);
  EXPECT_EQ(err.Text(), "error fetching stacks list config:\n service unavailable");
  EXPECT_EQ(calls, (std::vector<int>{1, 1, 1}));
  // Only the start is drawn. The failed refresh adds no frame.
  EXPECT_EQ(prog.frames.size(), 1u);
}

TEST(HumanLists, AFailingProgramComesBackAsErrorRunningProgram) {
  format::testutil::Streams s;
  humanDeploymentRunsListView v(humanView{s.view(true), nullptr}, {});
  fakeProgram prog;
  // A failure of the program itself and not of a fetch; the view tells the two apart by its
  // wrapping.
  prog.fails = errors::New("could not set up the terminal: not a terminal");
  // Two pages, so that the view gets as far as running the program; a single page would be printed
  // and the failure never met.
  auto svc = runs(25);
  errors::Error err = seamed(v, prog).List(svc.func());
  EXPECT_EQ(err.Text(), "error running program: could not set up the terminal: not a terminal");
  EXPECT_EQ(all(*s.out), "");
}

TEST(HumanLists, WithoutATerminalEveryPageIsPrintedOnceAsOneTable) {
  format::testutil::Streams s;
  humanListView v(humanView{s.view(true), nullptr}, {});
  v.liveTerminal = [](const View&) { return false; };  // output into a pipe, say
  v.runProgram = [](LiveViewModel&, const View&, const context::Context&) -> errors::Error {
    ADD_FAILURE() << "no live program without a terminal";
    return nullptr;
  };
  // Pages of 20, 20 and 5 records.
  auto svc = stacks(45);
  ASSERT_TRUE(v.List(svc.func()).ok());
  // Page 1 is the one read to begin with and goes into the table without being asked for again.
  EXPECT_EQ(svc.asked, (std::vector<int>{1, 2, 3}));  // every page in turn, once
  std::string out = all(*s.out);
  EXPECT_THAT(out, HasSubstr("stack-1 "));
  EXPECT_THAT(out, HasSubstr("stack-45"));
  EXPECT_THAT(out, Not(HasSubstr("Press q")));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 45 + 1);  // header and rows, then " " and its line end
}

TEST(HumanLists, WithoutATerminalPagesWithoutEndStillEnd) {
  // Every page names a next one: after the records (empty pages), or itself.
  for (bool itself : {false, true}) {
    format::testutil::Streams s;
    humanDeploymentRunsListView v(humanView{s.view(true), nullptr}, {});
    v.liveTerminal = [](const View&) { return false; };
    std::vector<int> asked;
    PageFunc<DeploymentRunListRenderConfig> page =
        [&](const context::Context&, int n) -> errors::Result<DeploymentRunListRenderConfig> {
      asked.push_back(n);
      auto c = std::make_shared<client::DeploymentRunCollection>();
      if (n <= 2) c->Runs.push_back(run(n));
      c->Pagination.CurrentPage = n;
      // In the first round page n names n + 1 for ever, with nothing on it from page 3. In the
      // second round page 2 names itself.
      c->Pagination.NextPage = itself && n == 2 ? 2 : n + 1;
      return DeploymentRunListRenderConfig{nullptr, c};
    };
    ASSERT_TRUE(v.List(page).ok());
    // Pages without end stop at the first empty one, so page 3 is still asked. A next page that
    // does not lie ahead stops the list at once, so page 2 is not read, or its row printed, a
    // second time.
    const std::vector<int> want = itself ? std::vector<int>{1, 2} : std::vector<int>{1, 2, 3};
    EXPECT_EQ(asked, want) << itself;
    std::string out = all(*s.out);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 2 + 1) << out;  // header, two rows, " "
  }
}

// ---- configurations ----

TEST(ConfigurationList, SequenceNumbersAreDecimalTextInTheTableAndIntegersInJSON) {
  format::testutil::Streams s;
  humanConfigurationListView h(humanView{s.view(true), nullptr}, {});
  auto svc = configurations(2);
  ASSERT_TRUE(h.List(svc.func()).ok());
  auto got = lines(all(*s.out));
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], row({"Sequence Number", "Configuration ID"}));
  EXPECT_EQ(got[2], row({"2", "stc-2"}));

  format::testutil::Streams js;
  auto j = NewConfigurationListView({}, js.view(), true, "st-<1>");
  auto jsvc = configurations(2, 100);
  ASSERT_TRUE(j->List(jsvc.func()).ok());
  EXPECT_EQ(all(*js.out),
            "{\"configurations\":[{\"id\":\"stc-1\",\"sequence_number\":1},{\"id\":\"stc-2\",\"sequence_number\":2}],"
            "\"format_version\":\"1.0\",\"stack_id\":\"st-\\u003c1\\u003e\"}\n");
}

// ---- deployment groups ----

DeploymentGroupListRenderConfig groupPage(std::vector<std::shared_ptr<const client::DeploymentGroup>> gs,
                                          std::string status = "completed") {
  // One page of groups under configuration "stc-4". The pagination is left at its defaults, so the
  // views take it as the only page; there is no summary, and the flag for an unavailable one is
  // not set. Callers add these as needed.
  DeploymentGroupListRenderConfig cfg;
  cfg.StackConfiguration = configuration(4, std::move(status));
  auto c = std::make_shared<client::DeploymentGroupCollection>();
  c->DeploymentGroups = std::move(gs);
  cfg.DeploymentGroups = c;
  return cfg;
}

std::shared_ptr<client::DiagnosticsSummary> summary(int64_t total, int64_t errs, int64_t warns) {
  // The members are filled by position: total, errors, warnings. The total is given on its own and
  // not added up from the other two.
  return std::make_shared<client::DiagnosticsSummary>(client::DiagnosticsSummary{total, errs, warns});
}

TEST(GroupList, OnePagePrintsTheHeadingTableAndFooter) {
  format::testutil::Streams s;
  humanDeploymentGroupListView v(humanView{s.view(true), nullptr}, {}, "stc-4");
  PageFunc<DeploymentGroupListRenderConfig> page = [](const context::Context&, int) -> errors::Result<DeploymentGroupListRenderConfig> {
    // One group for each outcome the footer has to sort: failed and abandoned are named as
    // failures, succeeded and one without status are not, and the null entry appears in neither
    // the table nor the footer.
    auto cfg = groupPage({group(1, "failed"), group(2, "succeeded"), nullptr, group(3, "abandoned"), group(4, "")});
    cfg.ConfigurationDiagnosticsSummary = summary(3, 2, 1);
    return cfg;
  };
  ASSERT_TRUE(v.List(page).ok());
  auto got = lines(all(*s.out));
  // The order is part of the contract: heading, table, the line with one space, then the
  // diagnostics and last the failed groups, each of these two blocks opened by an empty line.
  std::vector<std::string> want = {
      "Deployment Groups for configuration stc-4:",
      row({"Name", "ID", "Status", "Created At"}),
      row({"group-1", "sdg-1", "Failed", "Jan 02, 2025 03:04"}),
      row({"group-2", "sdg-2", "Succeeded", "Jan 02, 2025 03:04"}),
      row({"group-3", "sdg-3", "Abandoned", "Jan 02, 2025 03:04"}),
      row({"group-4", "sdg-4", "", "Jan 02, 2025 03:04"}),
      " ",
      "",
      "Configuration has 3 preparation diagnostics (2 errors, 1 warning).",
      "  To view diagnostics, run: zorvath stacks diagnostics -id=stc-4",
      "",
      "Failed deployment groups detected. Investigate further with:",
      "  group-1 (sdg-1): zorvath stacks deployment-run list -deployment-group-id=sdg-1",
      "  group-3 (sdg-3): zorvath stacks deployment-run list -deployment-group-id=sdg-3",
      "",
  };
  EXPECT_EQ(got, want);
}

TEST(GroupList, FooterLines) {
  struct Case {
    std::string name;
    DeploymentGroupListRenderConfig cfg;
    std::vector<std::string> want;
  };
  auto unavailable = [](std::string status) {
    auto cfg = groupPage({group(1)}, std::move(status));
    cfg.ConfigurationDiagnosticsUnavailable = true;
    return cfg;
  };
  // The configuration is failed in each of these cases, so a summary of nothing, which gives no
  // lines, shows that the counts decide and not the status.
  auto withSummary = [](std::shared_ptr<client::DiagnosticsSummary> sum) {
    auto cfg = groupPage({group(1)}, "failed");
    cfg.ConfigurationDiagnosticsSummary = std::move(sum);
    return cfg;
  };
  const std::string showDiags = "  To view diagnostics, run: zorvath stacks diagnostics -id=stc-4";
  // The absent cases come in three forms: no entries, only null entries and no collection. All
  // must end in the same sentence. A missing summary is mentioned for a failed configuration but
  // not for a completed one.
  Case cases[] = {
      {"no groups", groupPage({}), {"", "No deployment groups were generated for this configuration."}},
      {"only absent entries", groupPage({nullptr}),
       {"", "No deployment groups were generated for this configuration."}},
      {"no collection at all", DeploymentGroupListRenderConfig{},
       {"", "No deployment groups were generated for this configuration."}},
      {"one of each count word", withSummary(summary(1, 1, 0)),
       {"", "Configuration has 1 preparation diagnostic (1 error, 0 warnings).", showDiags}},
      {"a summary of nothing", withSummary(summary(0, 0, 0)), {}},
      {"summary unavailable for a failed configuration", unavailable("failed"),
       {"", "Configuration status is Failed and diagnostics could not be fetched.", showDiags}},
      {"summary unavailable for a completed one", unavailable("completed"), {}},
      {"a group without status is no failure", groupPage({group(1, "")}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cfg.buildAdditionalFooterLines(), c.want);
  }
  // A configuration without a collection must give no failure lines rather than follow the null
  // pointer.
  EXPECT_TRUE(DeploymentGroupListRenderConfig{}.buildFailureFooterLines().empty());
}

TEST(GroupList, TheLiveListPutsTheHintAfterTheBlankLineAndBeforeTheFooter) {
  format::testutil::Streams s;
  humanDeploymentGroupListView v(humanView{s.view(true), nullptr}, {}, "stc-4");
  auto svc = groups(25);
  auto inner = svc.fill;
  svc.fill = [inner](DeploymentGroupListRenderConfig& cfg, int first, int last, const client::Pagination& pg) {
    inner(cfg, first, last, pg);
    // Zero errors and one warning, so the sentence below needs the plural for 0 and the singular
    // for 1.
    cfg.ConfigurationDiagnosticsSummary = summary(1, 0, 1);
  };
  fakeProgram prog;
  ASSERT_TRUE(seamed(v, prog).List(svc.func()).ok());
  ASSERT_EQ(prog.frames.size(), 1u);
  auto got = lines(prog.frames[0]);
  // Heading, header, 20 rows, the blank line and the hint, then three footer lines: an empty one,
  // the diagnostics sentence and the command to run. The groups have all succeeded, so no failure
  // block follows.
  ASSERT_EQ(got.size(), 1 + 1 + 20 + 2 + 3u);
  // Only the first 42 characters, the length of the heading, are compared, because lines of a live
  // frame may be followed by spaces; the checks below allow for that too.
  EXPECT_EQ(got[0].substr(0, 42), "Deployment Groups for configuration stc-4:");
  EXPECT_THAT(got[22], ::testing::MatchesRegex(" *"));
  EXPECT_THAT(got[23], ::testing::StartsWith("Press q to quit, > to go to next page"));
  EXPECT_THAT(got[25], ::testing::StartsWith("Configuration has 1 preparation diagnostic (0 errors, 1 warning)."));
}

// ---- deployment runs ----

TEST(RunList, OnePageShowsIdsAndBothTimesButNotTheGroup) {
  format::testutil::Streams s;
  humanDeploymentRunsListView v(humanView{s.view(true), nullptr}, {});
  auto svc = runs(1);
  ASSERT_TRUE(v.List(svc.func()).ok());
  auto got = lines(all(*s.out));
  // Neither the status of the run nor the group it belongs to gets a column, though the page
  // carries both; the JSON document has them.
  std::vector<std::string> want = {
      row({"Deployment Run ID", "Created At", "Updated At"}),
      row({"sdr-1", "Jan 02, 2025 03:04", "Jan 02, 2025 04:05"}),
      " ",
      "",
  };
  EXPECT_EQ(got, want);
}

// ---- the JSON documents ----

TEST(JSONLists, StacksStopAtFiveHundredAfterTheWholePage) {
  struct Case {
    int total;
    std::vector<int> asked;
    size_t written;
  } cases[] = {
      {650, {1, 2, 3, 4, 5}, 500},
      {430, {1, 2, 3, 4, 5}, 430},
      {500, {1, 2, 3, 4, 5}, 500},
      {501, {1, 2, 3, 4, 5}, 500},
  };
  // With pages of 100, five calls answer each case for different reasons: 650 and 501 have a sixth
  // page that must not be read once 500 are gathered, 430 ends with 30 records on page 5, and 500
  // meets the cap and the last page together.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    format::testutil::Streams s;
    auto v = NewListView({}, s.view(), true, "prj-1", "acme");
    auto svc = stacks(c.total, 100);
    ASSERT_TRUE(v->List(svc.func()).ok());
    EXPECT_EQ(svc.asked, c.asked);
    auto doc = json::Parse(all(*s.out));
    ASSERT_TRUE(doc.ok());
    // For 501 this is 500: the last record is on the page that was never asked for.
    EXPECT_EQ(doc->find("stacks")->size(), c.written);
  }
  // Configurations stop the same way.
  format::testutil::Streams s;
  auto v = NewConfigurationListView({}, s.view(), true, "st-1");
  auto svc = configurations(650, 100);
  ASSERT_TRUE(v->List(svc.func()).ok());
  EXPECT_EQ(svc.asked.size(), 5u);
  EXPECT_EQ(json::Parse(all(*s.out))->find("configurations")->size(), 500u);
}

TEST(JSONLists, GroupsAndRunsReadEveryPage) {
  {
    format::testutil::Streams s;
    auto v = NewDeploymentGroupListView({}, s.view(), nullptr, true, "stc-4");
    auto svc = groups(1000, 100);
    ASSERT_TRUE(v->List(svc.func()).ok());
    // Ten pages of 100, twice the number at which stacks and configurations stop, so a cap added
    // to this list by mistake would show.
    EXPECT_EQ(svc.asked.size(), 10u);
    EXPECT_EQ(json::Parse(all(*s.out))->find("deployment_groups")->size(), 1000u);
  }
  {
    format::testutil::Streams s;
    auto v = NewDeploymentRunsListView({}, s.view(), nullptr, true);
    auto svc = runs(1000, 100);
    ASSERT_TRUE(v->List(svc.func()).ok());
    EXPECT_EQ(svc.asked.size(), 10u);
    EXPECT_EQ(json::Parse(all(*s.out))->find("deployment_runs")->size(), 1000u);
  }
}

TEST(JSONLists, DocumentsByteForByte) {
  struct Case {
    std::string name;
    std::function<errors::Error(format::testutil::Streams&)> list;
    std::string want;
  };
  Case cases[] = {
      {"stacks, with a name that looks like markup and a time that does not parse",
       [](format::testutil::Streams& s) {
         PageFunc<StackListRenderConfig> page = [](const context::Context&, int) -> errors::Result<StackListRenderConfig> {
           auto c = std::make_shared<client::StackCollection>();
           auto st = stack(1);
           // Looks like a colour tag of the human views; JSON must carry it as plain text, with
           // only "&" escaped.
           st->Name = "[red]x & y";
           // The JSON form passes the time on as the service wrote it, where the table shows
           // "[unknown]".
           st->CreatedAt = "07/03/2025";
           c->Stacks = {st, nullptr};
           return StackListRenderConfig{c};
         };
         return NewListView({}, s.view(/*noColor=*/true), true, "prj-1", "acme")->List(page);
       },
       "{\"format_version\":\"1.0\",\"organization_name\":\"acme\",\"project_id\":\"prj-1\",\"stacks\":[{\"created_"
       "at\":\"07/03/2025\",\"id\":\"st-1\",\"name\":\"[red]x \\u0026 y\",\"updated_at\":\"2025-12-31T23:59:00Z\"}]}"},
      {"no stacks",
       [](format::testutil::Streams& s) {
         // An empty list is written as null for stacks, configurations and runs, but as [] for
         // groups. Scripts that read the output see the difference, so the expected texts pin it.
         auto svc = stacks(0, 100);
         return NewListView({}, s.view(), true, "", "acme")->List(svc.func());
       },
       "{\"format_version\":\"1.0\",\"organization_name\":\"acme\",\"project_id\":\"\",\"stacks\":null}"},
      {"no configurations",
       [](format::testutil::Streams& s) {
         auto svc = configurations(0, 100);
         return NewConfigurationListView({}, s.view(), true, "st-1")->List(svc.func());
       },
       "{\"configurations\":null,\"format_version\":\"1.0\",\"stack_id\":\"st-1\"}"},
      {"no groups; the summary absent counts 0",
       [](format::testutil::Streams& s) {
         // No summary, yet not marked unavailable: this counts as 0 diagnostics. The next case
         // sets the mark and gets null, so a reader can tell "none" from "not known".
         auto svc = groups(0, 100);
         return NewDeploymentGroupListView({}, s.view(), nullptr, true, "stc-4")->List(svc.func());
       },
       "{\"configuration_diagnostics_count\":0,\"configuration_id\":\"stc-4\",\"configuration_sequence\":4,"
       "\"configuration_status\":\"completed\",\"deployment_groups\":[],\"format_version\":\"1.0\"}"},
      {"groups of a failed configuration without its summary, one without status",
       [](format::testutil::Streams& s) {
         PageFunc<DeploymentGroupListRenderConfig> page = [](const context::Context&, int) -> errors::Result<DeploymentGroupListRenderConfig> {
           // The null group is left out, and the group without status stays in with "status":null.
           auto cfg = groupPage({group(1, "deploying"), nullptr, group(2, "")}, "failed");
           cfg.ConfigurationDiagnosticsUnavailable = true;
           return cfg;
         };
         return NewDeploymentGroupListView({}, s.view(), nullptr, true, "stc-4")->List(page);
       },
       "{\"configuration_diagnostics_count\":null,\"configuration_id\":\"stc-4\",\"configuration_sequence\":4,"
       "\"configuration_status\":\"failed\",\"deployment_groups\":[{\"created_at\":\"2025-01-02T03:04:05Z\",\"id\":"
       "\"sdg-1\",\"name\":\"group-1\",\"status\":\"deploying\",\"updated_at\":\"2025-01-02T03:09:05Z\"},{\"created_"
       "at\":\"2025-01-02T03:04:05Z\",\"id\":\"sdg-2\",\"name\":\"group-2\",\"status\":null,\"updated_at\":\"2025-01-"
       "02T03:09:05Z\"}],\"format_version\":\"1.0\"}"},
      {"groups with a summary",
       [](format::testutil::Streams& s) {
         PageFunc<DeploymentGroupListRenderConfig> page = [](const context::Context&, int) -> errors::Result<DeploymentGroupListRenderConfig> {
           auto cfg = groupPage({}, "failed");
           // The count written is the total, 3; errors and warnings are not told apart in the
           // document.
           cfg.ConfigurationDiagnosticsSummary = summary(3, 2, 1);
           return cfg;
         };
         return NewDeploymentGroupListView({}, s.view(), nullptr, true, "stc-4")->List(page);
       },
       "{\"configuration_diagnostics_count\":3,\"configuration_id\":\"stc-4\",\"configuration_sequence\":4,"
       "\"configuration_status\":\"failed\",\"deployment_groups\":[],\"format_version\":\"1.0\"}"},
      {"runs",
       [](format::testutil::Streams& s) {
         auto svc = runs(1, 100);
         return NewDeploymentRunsListView({}, s.view(), nullptr, true)->List(svc.func());
       },
       "{\"configuration_id\":\"stc-1\",\"deployment_group_name\":\"group-9\",\"deployment_runs\":[{\"created_at\":"
       "\"2025-01-02T03:04:05Z\",\"id\":\"sdr-1\",\"status\":\"deploying\",\"updated_at\":\"2025-01-02T04:05:06-05:"
       "00\"}],\"format_version\":\"1.0\"}"},
      {"no runs",
       [](format::testutil::Streams& s) {
         auto svc = runs(0, 100);
         return NewDeploymentRunsListView({}, s.view(), nullptr, true)->List(svc.func());
       },
       "{\"configuration_id\":\"stc-1\",\"deployment_group_name\":\"group-9\",\"deployment_runs\":null,"
       "\"format_version\":\"1.0\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    format::testutil::Streams s;
    ASSERT_TRUE(c.list(s).ok());
    // The document is a single line and closes with one line end.
    EXPECT_EQ(all(*s.out), c.want + "\n");
    EXPECT_EQ(all(*s.err), "");
  }
}

TEST(JSONLists, AFailedPageWritesNothingAndReturnsAValidErrorObject) {
  // The cause as it stands inside a JSON string, its quotes escaped. A raw quote in the returned
  // text would break the object, which the validity check below would catch.
  const std::string cause = "Get \\\"https://qcp.example/api\\\": connection refused";
  struct Case {
    std::string name;
    std::function<errors::Error(format::testutil::Streams&)> list;
    std::string want;
  } cases[] = {
      {"stacks",
       [](format::testutil::Streams& s) {
         // Two good pages are read before the third fails, so the empty output shows that pages
         // are gathered first and written only at the end.
         auto svc = stacks(650, 100);
         svc.failOn = 3;
         return NewListView({}, s.view(), true, "", "acme")->List(svc.func());
       },
       "{\"error\": \"Failed to fetch stacks: " + cause + "\"}"},
      {"configurations",
       [](format::testutil::Streams& s) {
         auto svc = configurations(650, 100);
         svc.failOn = 3;
         return NewConfigurationListView({}, s.view(), true, "st-1")->List(svc.func());
       },
       "{\"error\": \"Failed to fetch stack configuration list: " + cause + "\"}"},
      {"groups",
       [](format::testutil::Streams& s) {
         // The text for groups starts with a small "failed", unlike the other three; compare it as
         // it is.
         auto svc = groups(650, 100);
         svc.failOn = 3;
         return NewDeploymentGroupListView({}, s.view(), nullptr, true, "stc-4")->List(svc.func());
       },
       "{\"error\": \"failed to fetch deployment groups: " + cause + "\"}"},
      {"runs",
       [](format::testutil::Streams& s) {
         auto svc = runs(650, 100);
         svc.failOn = 3;
         return NewDeploymentRunsListView({}, s.view(), nullptr, true)->List(svc.func());
       },
       "{\"error\": \"Failed to fetch deployment runs: " + cause + "\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    format::testutil::Streams s;
    errors::Error err = c.list(s);
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.Text(), c.want);
    EXPECT_TRUE(json::Valid(err.Text()));
    EXPECT_EQ(all(*s.out), "");
    EXPECT_EQ(all(*s.err), "");
  }
}

TEST(JSONLists, AnEncodingFailureWritesNothingAndReturnsItsErrorObject) {
  // The failure text holds quotes, so the returned object is right only if the cause is escaped on
  // this path as well.
  Encoder broken = [](const json::Value&) -> errors::Result<std::string> { return errors::New("json: bad \"value\""); };
  const std::string cause = "json: bad \\\"value\\\"";
  format::testutil::Streams s;
  // Built directly and not through the New functions, which return the interface and so hide the
  // encode member.
  jsonListView st({s.view(), nullptr}, {}, "", "acme");
  jsonConfigurationListView cf({s.view(), nullptr}, {}, "st-1");
  jsonDeploymentGroupListView gr({s.view(), nullptr}, {}, "stc-4");
  jsonDeploymentRunsListView ru({s.view(), nullptr}, {});
  // Each view gets its own copy of the failing encoder.
  st.encode = cf.encode = gr.encode = ru.encode = broken;
  // The pagers need names: func() points into them, so they must live until the List calls below
  // are done.
  auto a = stacks(3);
  auto b = configurations(3);
  auto c = groups(3);
  auto d = runs(3);
  EXPECT_EQ(st.List(a.func()).Text(), "{\"error\": \"Failed to marshal stacks list: " + cause + "\"}");
  EXPECT_EQ(cf.List(b.func()).Text(), "{\"error\": \"Failed to marshal stack configuration list: " + cause + "\"}");
  EXPECT_EQ(gr.List(c.func()).Text(), "{\"error\": \"Failed to marshal deployment groups list: " + cause + "\"}");
  EXPECT_EQ(ru.List(d.func()).Text(), "{\"error\": \"Failed to marshal deployment runs list: " + cause + "\"}");
  EXPECT_EQ(all(*s.out), "");
}

TEST(JSONErrorText, PlainTextsComeOutAsGiven) {
  EXPECT_EQ(JSONErrorText("failed to list stacks"), "{\"error\": \"failed to list stacks\"}");
  // Unlike the documents, the error object leaves <, > and & as they are; only what JSON requires
  // is escaped, as the next line shows for a tab, a backslash and quotes.
  EXPECT_EQ(JSONErrorText("a <b> & c"), "{\"error\": \"a <b> & c\"}");
  EXPECT_EQ(JSONErrorText("tab\tand \\ and \"q\""), "{\"error\": \"tab\\tand \\\\ and \\\"q\\\"\"}");
}

// ---- Diags ----

diagnostics::Diagnostics diags(std::initializer_list<diagnostics::Severity> severities) {
  diagnostics::Diagnostics out;
  int i = 0;
  // Append returns the list to go on with, so its result is assigned each time. The problems are
  // numbered from 1 in the order given, which makes each summary start with "Problem ".
  for (auto s : severities) out = out.Append(diagnostics::Sourceless(s, text::Sprintf("Problem %d", ++i), "Detail."));
  return out;
}

TEST(ListDiags, OneFailureLineWhateverTheNumberOfErrors) {
  struct Case {
    std::string name;
    std::function<void(format::testutil::Streams&, const diagnostics::Diagnostics&)> diags;
    std::string line;
    bool onOutput;  // the failure line on standard output
    bool json;
  };
  // Views are made without colour so that the expected lines are plain text. Only the human group
  // list has its failure line on standard output; configurations are reported with the line for
  // stacks.
  Case cases[] = {
      {"stacks", [](auto& s, auto& d) { NewListView({}, s.view(true), false, "", "")->Diags(d); },
       "Failure! Could not list stacks", false, false},
      {"configurations", [](auto& s, auto& d) { NewConfigurationListView({}, s.view(true), false, "")->Diags(d); },
       "Failure! Could not list stacks", false, false},
      {"groups",
       [](auto& s, auto& d) { NewDeploymentGroupListView({}, s.view(true), nullptr, false, "")->Diags(d); },
       "Failure! Could not list deployment groups", true, false},
      {"runs", [](auto& s, auto& d) { NewDeploymentRunsListView({}, s.view(true), nullptr, false)->Diags(d); },
       "Failure! Could not list deployment runs", false, false},
      {"JSON stacks", [](auto& s, auto& d) { NewListView({}, s.view(true), true, "", "")->Diags(d); },
       "{\"error\": \"failed to list stacks\"}", false, true},
      {"JSON configurations",
       [](auto& s, auto& d) { NewConfigurationListView({}, s.view(true), true, "")->Diags(d); },
       "{\"error\": \"failed to list stack configurations\"}", false, true},
      {"JSON groups",
       [](auto& s, auto& d) { NewDeploymentGroupListView({}, s.view(true), nullptr, true, "")->Diags(d); },
       "{\"error\": \"failed to list deployment groups\"}", false, true},
      {"JSON runs", [](auto& s, auto& d) { NewDeploymentRunsListView({}, s.view(true), nullptr, true)->Diags(d); },
       "{\"error\": \"failed to list deployment runs\"}", false, true},
  };
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    // Searches on from one past the last hit, so each occurrence is counted, and the loop ends
    // when nothing more is found.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      format::testutil::Streams s;
      // Two errors around a warning: a view that wrote its line once for each error would give 2
      // here, not 1.
      c.diags(s, diags({diagnostics::Error, diagnostics::Warning, diagnostics::Error}));
      std::string out = all(*s.out), err = all(*s.err);
      // Looked for together with its line end, so the failure line must finish its line on the
      // stream it belongs to; the check after it makes sure the other stream has no trace of it.
      EXPECT_EQ(count(c.onOutput ? out : err, c.line + "\n"), 1u);
      EXPECT_EQ(count(c.onOutput ? err : out, c.line), 0u);
      // The diagnostics themselves: JSON lines on standard output, human
      // blocks on standard error.
      EXPECT_EQ(count(c.json ? out : err, c.json ? "\"summary\":\"Problem " : "Problem "), 3u);
    }
    {
      format::testutil::Streams s;
      // A warning alone is no failure, so the line must appear on neither stream.
      c.diags(s, diags({diagnostics::Warning}));
      EXPECT_EQ(count(all(*s.out) + all(*s.err), c.line), 0u);
    }
  }
}

}  // namespace
}  // namespace format
