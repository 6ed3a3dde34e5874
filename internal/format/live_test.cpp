// The live model under a scripted driver and a fake clock, and on a real
// terminal (a pseudo-terminal) through the terminal loop.
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "internal/format/list_render.h"
#include "internal/format/live.h"
#include "internal/format/live_test_util.h"
#include "platform/text/format.h"
#include "platform/timing/fake.h"

namespace format {
namespace {

using std::chrono::seconds;

// A paged list service: pages of run identifiers; fetches are counted and
// can be made to fail or to throw.
struct fakeService {
  std::vector<std::vector<std::string>> pages;
  std::atomic<int> fetches = 0;
  bool fail = false;
  bool throws = false;
  bool hold = false;  // a fetch waits until its context ends, then fails

  struct page {
    std::vector<std::string> ids;
    client::Pagination pagination;
  };
  errors::Result<page> fetch(const context::Context& ctx, int n) {
    ++fetches;
    if (throws) throw std::runtime_error("page function broke");
    if (hold) {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
      context::Registration r = ctx.OnCancel([&] {
        std::lock_guard<std::mutex> lock(mu);
        done = true;
        cv.notify_all();
      });
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return done; });
      return ctx.Err();
    }
    if (fail) return errors::New("service unavailable");
    page p;
    p.ids = pages.at(static_cast<size_t>(n - 1));
    p.pagination.CurrentPage = n;
    p.pagination.NextPage = n < static_cast<int>(pages.size()) ? n + 1 : 0;
    p.pagination.PrevPage = n > 1 ? n - 1 : 0;
    return p;
  }
};

// A wrapping model as the list views build it: the model, then the data.
struct listModel {
  LiveViewModel live;
  fakeService::page config;

  listModel(fakeService& svc, timing::Clock& clock) : live(markup::Colorize{.Disable = true}, seconds(10), clock) {
    live.updateModelFunc = [this, &svc](const context::Context& ctx, int page) -> PageUpdate {
      auto p = svc.fetch(ctx, page);
      return [this, p]() -> errors::Error {
        if (!p.ok()) return text::Errorf("failed to list runs: %w", p.error());
        config = *p;
        live.hasNextPage = config.pagination.HasNextPage();
        live.hasPrevPage = config.pagination.HasPrevPage();
        return nullptr;
      };
    };
    live.viewDisplayRenderer = [this]() -> std::unique_ptr<LiveViewRenderer> {
      auto r = std::make_unique<ListRenderer>();
      r->LeadingLines = config.ids;
      r->Pagination = config.pagination;
      r->Colorize = live.colorize;
      return r;
    };
  }
};

// Plays the terminal loop's part: runs every command on a task of its own
// and collects what each delivers (`nothing` for a command that ended
// without a message).
struct nothing {};
class driver {
 public:
  ~driver() {
    cancelDone_();
    for (auto& t : tasks_) t.join();
  }
  void run(tui::Cmd cmd) {
    if (!cmd) return;
    tasks_.emplace_back([this, cmd = std::move(cmd)] {
      tui::Msg m = cmd(done_);
      std::lock_guard<std::mutex> lock(mu_);
      inbox_.push_back(m.has_value() ? m : tui::Msg(nothing{}));
      cv_.notify_all();
    });
  }
  // The next delivery; bounded so that a broken model fails instead of
  // hanging the test. The bound is never reached by a passing test.
  tui::Msg next() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, seconds(20), [&] { return !inbox_.empty(); })) return std::string("timed out");
    tui::Msg m = inbox_.front();
    inbox_.pop_front();
    return m;
  }

 private:
  context::WithCancelResult doneCtx_ = context::WithCancel(context::Context::Background());
  const context::Context& done_ = doneCtx_.ctx;
  const context::CancelFunc& cancelDone_ = doneCtx_.cancel;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<tui::Msg> inbox_;
  std::vector<std::thread> tasks_;
};

template <class T>
bool is(const tui::Msg& m) {
  return std::any_cast<T>(&m) != nullptr;
}

tui::KeyMsg key(std::string text) { return {tui::KeyType::Runes, std::move(text)}; }
const tui::KeyMsg ctrlC{tui::KeyType::CtrlC, "ctrl+c"};

class LiveModel : public ::testing::Test {
 protected:
  // Runs a fetch command, hands the page it delivers to the model as the
  // loop would, and runs what the model asks for next (a timer, a quit).
  void fetched(listModel& m, tui::Cmd fetch) {
    d.run(std::move(fetch));
    tui::Msg got = d.next();
    ASSERT_TRUE(is<pageFetched>(got));
    d.run(m.live.Update(got));
  }

  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  fakeService svc;
  driver d;  // after the clock: its tasks end before the clock goes
};

TEST_F(LiveModel, PagingPastEitherEndDoesNothingAndTheTimerKeepsRunning) {
  svc.pages = {{"a"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  EXPECT_EQ(m.live.Update(key("<")), nullptr);
  EXPECT_EQ(m.live.Update(key(">")), nullptr);
  EXPECT_EQ(m.live.pageNum, 1);
  EXPECT_EQ(svc.fetches, 1);
  clock.Advance(seconds(10));
  ASSERT_TRUE(is<tickMsg>(d.next()));
  fetched(m, m.live.Update(tickMsg{}));  // the same page again, and the next timer
  EXPECT_EQ(svc.fetches, 2);
  EXPECT_EQ(m.live.pageNum, 1);
  clock.BlockUntilWaiters(1);
  clock.Advance(seconds(10));
  EXPECT_TRUE(is<tickMsg>(d.next()));
}

TEST_F(LiveModel, OnlyLowerQAndCtrlCQuitAndNeitherIsAnError) {
  svc.pages = {{"a"}};
  for (const tui::KeyMsg& quit : {key("q"), ctrlC}) {
    listModel m(svc, clock);
    fetched(m, m.live.Init());
    clock.BlockUntilWaiters(1);
    EXPECT_EQ(m.live.Update(key("Q")), nullptr);
    EXPECT_EQ(m.live.Update(tui::KeyMsg{tui::KeyType::Named, "alt+q"}), nullptr);
    d.run(m.live.Update(quit));
    // The quit, and the pending timer ends without delivering anything.
    tui::Msg first = d.next(), second = d.next();
    EXPECT_TRUE((is<tui::QuitMsg>(first) && is<nothing>(second)) || (is<nothing>(first) && is<tui::QuitMsg>(second)));
    EXPECT_TRUE(m.live.errorState.ok());
    EXPECT_NE(m.live.View(), "");
  }
}

TEST_F(LiveModel, QAndCtrlCLetGoOfAFetchTheServiceHolds) {
  svc.pages = {{"a"}};
  for (const tui::KeyMsg& quit : {key("q"), ctrlC}) {
    svc.hold = false;
    listModel m(svc, clock);
    fetched(m, m.live.Init());
    clock.BlockUntilWaiters(1);
    svc.hold = true;
    clock.Advance(seconds(10));
    ASSERT_TRUE(is<tickMsg>(d.next()));
    d.run(m.live.Update(tickMsg{}));  // held until its context ends
    // The key is handled while the fetch waits: the quit, and the fetch let go.
    d.run(m.live.Update(quit));
    tui::Msg first = d.next(), second = d.next();
    EXPECT_TRUE((is<tui::QuitMsg>(first) && is<pageFetched>(second)) ||
                (is<pageFetched>(first) && is<tui::QuitMsg>(second)));
    EXPECT_TRUE(m.live.errorState.ok());
    EXPECT_NE(m.live.View(), "");  // the page shown before stays
  }
}

TEST_F(LiveModel, APageChangeDuringARefreshDropsTheRefreshsPage) {
  svc.pages = {{"a"}, {"b"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  clock.Advance(seconds(10));
  ASSERT_TRUE(is<tickMsg>(d.next()));
  tui::Cmd refresh = m.live.Update(tickMsg{});
  tui::Cmd next = m.live.Update(key(">"));
  d.run(std::move(refresh));
  tui::Msg stale = d.next();
  ASSERT_TRUE(is<pageFetched>(stale));
  EXPECT_EQ(m.live.Update(stale), nullptr);
  fetched(m, std::move(next));
  EXPECT_EQ(m.config.ids, std::vector<std::string>{"b"});
  EXPECT_EQ(m.live.pageNum, 2);
}

TEST_F(LiveModel, ARefreshThatFindsANextPageEnablesIt) {
  svc.pages = {{"a"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  EXPECT_EQ(m.live.Update(key(">")), nullptr);
  svc.pages.push_back({"b"});  // the service has grown a page
  clock.Advance(seconds(10));
  ASSERT_TRUE(is<tickMsg>(d.next()));
  fetched(m, m.live.Update(tickMsg{}));
  EXPECT_TRUE(m.live.hasNextPage);
  clock.BlockUntilWaiters(1);
  tui::Cmd next = m.live.Update(key(">"));
  EXPECT_EQ(m.live.pageNum, 2);
  EXPECT_TRUE(is<nothing>(d.next()));  // the old timer, cancelled by the page change
  fetched(m, std::move(next));
  EXPECT_EQ(m.config.ids, std::vector<std::string>{"b"});
  svc.pages.pop_back();  // and gone again
  tui::Cmd prev = m.live.Update(key("<"));
  EXPECT_TRUE(is<nothing>(d.next()));
  fetched(m, std::move(prev));
  clock.BlockUntilWaiters(1);
  clock.Advance(seconds(10));
  ASSERT_TRUE(is<tickMsg>(d.next()));
  fetched(m, m.live.Update(tickMsg{}));
  EXPECT_FALSE(m.live.hasNextPage);
  EXPECT_EQ(m.live.Update(key(">")), nullptr);
}

TEST_F(LiveModel, AFailedRefreshEmptiesTheFrameQuitsAndKeepsTheError) {
  svc.pages = {{"a"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  svc.fail = true;
  clock.Advance(seconds(10));
  ASSERT_TRUE(is<tickMsg>(d.next()));
  fetched(m, m.live.Update(tickMsg{}));
  EXPECT_TRUE(is<tui::QuitMsg>(d.next()));
  EXPECT_EQ(m.live.errorState.Text(), "failed to list runs: service unavailable");
  EXPECT_EQ(m.live.View(), "");
}

TEST_F(LiveModel, FailuresAtStartAndWhilePagingEndTheViewToo) {
  svc.pages = {{"a"}, {"b"}};
  svc.fail = true;
  listModel first(svc, clock);
  EXPECT_EQ(first.live.View(), "");  // nothing to show before the first page
  fetched(first, first.live.Init());
  EXPECT_TRUE(is<tui::QuitMsg>(d.next()));
  EXPECT_FALSE(first.live.errorState.ok());

  svc.fail = false;
  listModel paging(svc, clock);
  fetched(paging, paging.live.Init());
  clock.BlockUntilWaiters(1);
  svc.fail = true;
  tui::Cmd next = paging.live.Update(key(">"));
  EXPECT_EQ(paging.live.pageNum, 2);  // changed before the fetch
  EXPECT_TRUE(is<nothing>(d.next()));  // the timer of page 1
  fetched(paging, std::move(next));
  EXPECT_TRUE(is<tui::QuitMsg>(d.next()));
  EXPECT_EQ(paging.live.errorState.Text(), "failed to list runs: service unavailable");
}

TEST_F(LiveModel, AfterPagingTheNextRefreshIsAFullIntervalAfterTheChange) {
  svc.pages = {{"a"}, {"b"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  clock.Advance(seconds(6));
  tui::Cmd next = m.live.Update(key(">"));
  EXPECT_TRUE(is<nothing>(d.next()));  // the timer of page 1 is gone
  fetched(m, std::move(next));
  clock.BlockUntilWaiters(1);
  clock.Advance(seconds(4));  // 10 s after the start, 4 s after the change
  EXPECT_EQ(clock.Waiters(), 1u);  // timers fire inside Advance: this one has not
  clock.Advance(seconds(5) + std::chrono::milliseconds(999));
  EXPECT_EQ(clock.Waiters(), 1u);
  clock.Advance(std::chrono::milliseconds(1));  // 10 s after the change
  EXPECT_TRUE(is<tickMsg>(d.next()));
  EXPECT_EQ(svc.fetches, 2);
}

TEST_F(LiveModel, TheFirstFrameIsUnfilledANarrowerOneFilledToTheWidthBefore) {
  svc.pages = {{std::string(60, 'w')}, {"narrow"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  std::string first = m.live.View();
  EXPECT_EQ(first.substr(0, first.find('\n')), std::string(60, 'w'));
  EXPECT_EQ(first.substr(first.rfind('\n') + 1), "Press q to quit, > to go to next page");
  EXPECT_EQ(m.live.viewWidth, 60);
  tui::Cmd next = m.live.Update(key(">"));
  EXPECT_TRUE(is<nothing>(d.next()));
  fetched(m, std::move(next));
  std::string second = m.live.View();
  EXPECT_EQ(second.substr(0, second.find('\n')), "narrow" + std::string(54, ' '));
  EXPECT_EQ(m.live.viewWidth, 41);  // "Press q to quit, < to go to previous page"
  std::string third = m.live.View();
  EXPECT_EQ(third.substr(0, third.find('\n')), "narrow" + std::string(35, ' '));
}

TEST_F(LiveModel, EveryFrameFitsTheTerminalAndFollowsItsSize) {
  svc.pages = {{std::string(60, 'w'), "second", "third"}, {"b"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  EXPECT_EQ(m.live.Update(tui::WindowSizeMsg{20, 2}), nullptr);
  EXPECT_EQ(m.live.View(), std::string(20, 'w') + "\nsecond");  // the first frame is not filled
  EXPECT_EQ(m.live.Update(tui::WindowSizeMsg{8, 30}), nullptr);
  std::vector<std::string> rows = testutil::lines(m.live.View());
  ASSERT_EQ(rows.size(), 6u);  // three lines, the header, " ", the hint
  for (const auto& r : rows) EXPECT_LE(visibleWidth(r), 8) << r;
  EXPECT_EQ(rows.back(), "Press q ");
}

TEST(FitToTerminal, CutsAtCharactersKeepsEscapesAndEndsColourThatWasCut) {
  struct Case {
    std::string line;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"ab\u2713cd", 3, "ab\u2713"},  // a character of three bytes stays whole
      {"\x1b[4mabcdef\x1b[0m", 3, "\x1b[4mabc\x1b[0m"},
      {"\x1b[4mabc\x1b[0m", 3, "\x1b[4mabc\x1b[0m"},  // nothing cut, nothing added
      {std::string("[") + markup::kEscapeMark + "red]x", 4, std::string("[") + markup::kEscapeMark + "red"},
  };
  for (const auto& c : cases) EXPECT_EQ(fitToTerminal(c.line, c.width, 0), c.want) << c.line;
  EXPECT_EQ(fitToTerminal("a\nb\nc", 0, 2), "a\nb");
  EXPECT_EQ(fitToTerminal("a\nb", 0, 0), "a\nb");
}

TEST_F(LiveModel, OtherMessagesDoNothing) {
  svc.pages = {{"a"}};
  listModel m(svc, clock);
  fetched(m, m.live.Init());
  clock.BlockUntilWaiters(1);
  struct windowSize {
    int w, h;
  };
  EXPECT_EQ(m.live.Update(windowSize{80, 24}), nullptr);
  tui::Cmd again = m.live.RefreshModel();
  d.run(std::move(again));
  EXPECT_TRUE(is<pageFetched>(d.next()));
  EXPECT_EQ(svc.fetches, 2);
}

TEST(Tick, EndsWithoutAMessageWhenTheProgramEnds) {
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  auto done = context::WithCancel(context::Context::Background());
  tui::Cmd c = tick(context::Context::Background(), seconds(3), clock);
  tui::Msg got = std::string("unset");
  std::thread t([&] { got = c(done.ctx); });
  clock.BlockUntilWaiters(1);
  done.cancel();
  t.join();
  EXPECT_FALSE(got.has_value());
  EXPECT_EQ(clock.Waiters(), 0u);  // the timer is stopped
}

// ---- on a pseudo-terminal, through the terminal loop ----

class recorder : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(mu_);
    all_ += data;
    cv_.notify_all();
    return {data.size(), {}};
  }
  bool WaitFor(std::string_view text) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, seconds(20), [&] { return all_.find(text) != std::string::npos; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string all_;
};

class LiveOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &saved_), 0);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }
  bool restored() {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now.c_lflag == saved_.c_lflag && now.c_iflag == saved_.c_iflag && now.c_oflag == saved_.c_oflag;
  }
  errors::Error run(listModel& m, std::string_view keys = "") {
    errors::Error err;
    std::thread t([&] {
      tui::Program p(m.live, out_, slave_, context::Context::Background(), {.AltScreen = true});
      err = p.Run();
    });
    if (!keys.empty()) {
      EXPECT_TRUE(out_->WaitFor("Press q to quit"));
      EXPECT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    t.join();
    return err;
  }

  int master_ = -1, slave_ = -1;
  termios saved_{};
  std::shared_ptr<recorder> out_ = std::make_shared<recorder>();
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  fakeService svc;
};

TEST_F(LiveOnPty, PagesWithKeysAndRestoresTheTerminalAfterQ) {
  svc.pages = {{"first"}, {"second"}};
  listModel m(svc, clock);
  errors::Error err;
  std::thread t([&] {
    tui::Program p(m.live, out_, slave_, context::Context::Background(), {.AltScreen = true});
    err = p.Run();
  });
  EXPECT_TRUE(out_->WaitFor("Press q to quit"));
  EXPECT_EQ(::write(master_, ">", 1), 1);
  EXPECT_TRUE(out_->WaitFor("second"));
  EXPECT_EQ(::write(master_, "q", 1), 1);
  t.join();
  EXPECT_TRUE(err.ok());
  EXPECT_TRUE(m.live.errorState.ok());
  EXPECT_TRUE(restored());
}

TEST_F(LiveOnPty, FramesAreCutToTheTerminalAndRedrawnWhenItIsResized) {
  svc.pages = {{std::string(60, 'w')}, {"second"}};
  listModel m(svc, clock);
  winsize ws{};
  ws.ws_col = 20;
  ws.ws_row = 10;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
  errors::Error err;
  std::thread program([&] {
    tui::Program p(m.live, out_, slave_, context::Context::Background(), {.AltScreen = true});
    err = p.Run();
  });
  EXPECT_TRUE(out_->WaitFor("\x1b[H" + std::string(20, 'w') + "\x1b[K"));
  ws.ws_col = 12;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
  ASSERT_EQ(::kill(::getpid(), SIGWINCH), 0);  // as the terminal tells its foreground processes
  EXPECT_TRUE(out_->WaitFor("\x1b[H" + std::string(12, 'w') + "\x1b[K"));
  EXPECT_EQ(::write(master_, "q", 1), 1);
  program.join();
  EXPECT_TRUE(err.ok());
  EXPECT_TRUE(restored());
}

TEST_F(LiveOnPty, AFailedFirstFetchEndsTheProgramWithTheErrorInTheModel) {
  svc.pages = {{"first"}};
  svc.fail = true;
  listModel m(svc, clock);
  EXPECT_TRUE(run(m).ok());
  EXPECT_EQ(m.live.errorState.Text(), "failed to list runs: service unavailable");
  EXPECT_TRUE(restored());
}

TEST_F(LiveOnPty, APageFunctionThatThrowsEndsTheProgramWithAnError) {
  svc.pages = {{"first"}};
  svc.throws = true;
  listModel m(svc, clock);
  EXPECT_EQ(run(m).Text(), "program stopped by an exception: page function broke");
  EXPECT_TRUE(restored());
}

TEST_F(LiveOnPty, TicksFiringWhileTheProgramEndsTouchNothingFreed) {
  svc.pages = {{"first"}, {"second"}};
  listModel m(svc, clock);
  errors::Error err;
  std::thread program([&] {
    tui::Program p(m.live, out_, slave_, context::Context::Background(), {.AltScreen = true});
    err = p.Run();
  });
  ASSERT_TRUE(out_->WaitFor("Press q to quit"));
  // Timers fire over and over while keys page and quit; the sanitizer
  // builds check that no tick reaches the model or the program once gone.
  std::thread ticker([&] {
    for (int i = 0; i < 200; ++i) clock.Advance(seconds(10));
  });
  const std::string keys = "><><q";
  for (char k : keys) EXPECT_EQ(::write(master_, &k, 1), 1);
  program.join();
  ticker.join();
  EXPECT_TRUE(err.ok());
  EXPECT_TRUE(m.live.errorState.ok());
  EXPECT_TRUE(restored());
}

}  // namespace
}  // namespace format
