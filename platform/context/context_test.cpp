/*
 * Exercises the context tree through its public calls: how an end travels from parent to child,
 * which of two ends wins, when callbacks run, and what is freed once handles go away. A cancel
 * call runs the child links and callbacks before it returns, so the single-threaded tests check
 * results right after it. Where a deadline still lies ahead, the test blocks in Wait or Sleep
 * first, because the timer thread delivers that end. The closing tests race many threads over
 * shared contexts and leave a deadline pending while the process exits.
 */
#include "platform/context/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/testutil/asleep.h"

namespace context {
namespace {

using namespace std::chrono_literals;

// Long enough that it never fires while a test runs.
constexpr Clock::duration kNever = 1h;

TEST(Context, BackgroundIsNeverDone) {
  Context bg = Context::Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_TRUE(bg.Err().ok());
  EXPECT_FALSE(bg.Deadline().has_value());
  EXPECT_FALSE(bg.WaitFor(1ms));
  EXPECT_TRUE(Sleep(bg, 1ms).ok());
  bool called = false;
  Registration r = bg.OnCancel([&] { called = true; });
  // A context with no cancel state drops the function and returns an empty Registration, so there
  // is nothing to withdraw and Stop reports false.
  EXPECT_FALSE(r.Stop());
  EXPECT_FALSE(called);
  EXPECT_FALSE(Context().Done());
}

TEST(Context, ErrorTexts) {
  EXPECT_EQ(Canceled.Text(), "context canceled");
  EXPECT_EQ(DeadlineExceeded.Text(), "context deadline exceeded");
  EXPECT_NE(Canceled, DeadlineExceeded);
}

TEST(Context, CancelPropagatesDownNotUp) {
  auto parent = WithCancel(Context::Background());
  auto child = WithCancel(parent.ctx);
  auto sibling = WithCancel(parent.ctx);
  static const int key = 0;
  // The value node in between shares child's state, so grandchild links directly to that state and
  // must end with it.
  auto grandchild = WithCancel(WithValue(child.ctx, &key, nullptr));

  child.cancel();
  EXPECT_EQ(child.ctx.Err(), Canceled);
  EXPECT_EQ(grandchild.ctx.Err(), Canceled);
  EXPECT_FALSE(parent.ctx.Done());
  EXPECT_FALSE(sibling.ctx.Done());

  parent.cancel();
  EXPECT_TRUE(parent.ctx.Done());
  EXPECT_EQ(parent.ctx.Err(), Canceled);
  EXPECT_EQ(sibling.ctx.Err(), Canceled);
  EXPECT_TRUE(errors::Is(sibling.ctx.Err(), Canceled));

  // A child of a context that already ended starts out done.
  auto late = WithCancel(parent.ctx);
  // Registering the link finds the parent done and runs it on the spot, so the new child has
  // copied the parent's error before WithCancel returns.
  EXPECT_EQ(late.ctx.Err(), Canceled);
}

TEST(Context, CancelIsIdempotentAndFirstErrorStays) {
  // The first cancel stores the error and takes the entry out of the timer; the second returns at
  // the done check.
  auto c = WithTimeout(Context::Background(), 20ms);
  c.cancel();
  c.cancel();
  EXPECT_EQ(c.ctx.Err(), Canceled);
  // The deadline passing later changes nothing.
  EXPECT_TRUE(Sleep(Context::Background(), 40ms).ok());
  EXPECT_EQ(c.ctx.Err(), Canceled);

  auto d = WithTimeout(Context::Background(), 20ms);
  d.ctx.Wait();
  d.cancel();
  EXPECT_EQ(d.ctx.Err(), DeadlineExceeded);
}

TEST(Context, DeadlineFires) {
  // Read before the context is made: the deadline is a later clock reading plus 20ms, so it cannot
  // fall below before + 20ms.
  Clock::time_point before = Clock::now();
  auto c = WithTimeout(Context::Background(), 20ms);
  auto child = WithCancel(c.ctx);
  ASSERT_TRUE(c.ctx.Deadline().has_value());
  EXPECT_GE(*c.ctx.Deadline(), before + 20ms);
  // Without a deadline of its own the child copies its parent's, but adds no timer entry; it ends
  // through the link.
  EXPECT_EQ(child.ctx.Deadline(), c.ctx.Deadline());
  EXPECT_TRUE(c.ctx.Err().ok());

  // Waiting on the child covers both checks: c stores its error and becomes done before it runs
  // the callback that ends the child.
  child.ctx.Wait();
  EXPECT_EQ(c.ctx.Err(), DeadlineExceeded);
  EXPECT_EQ(child.ctx.Err(), DeadlineExceeded);
}

TEST(Context, ManyDeadlinesAllFire) {
  // Registered out of order, so the timer must keep them sorted.
  std::vector<WithCancelResult> cs;
  // 7 and 50 share no factor, so each delay from 0 to 49ms comes up once: i = 1 gives 7ms, i = 7
  // gives 49ms, i = 8 gives 6ms. The 0ms one is done on creation and never reaches the timer.
  for (int i = 0; i < 50; i++) cs.push_back(WithTimeout(Context::Background(), ((i * 7) % 50) * 1ms));
  for (auto& c : cs) {
    c.ctx.Wait();
    EXPECT_EQ(c.ctx.Err(), DeadlineExceeded);
  }
}

TEST(Context, PastDeadlineIsDoneAtOnce) {
  struct Case {
    const char* name;
    Clock::duration timeout;
  };
  // Each of these gives a deadline no later than the clock reading taken while the child is built,
  // so the context is ended on the calling thread and Done can be checked without waiting.
  for (const Case& tc : {Case{"zero", 0ms}, Case{"negative", -5s}, Case{"most negative", Clock::duration::min()}}) {
    SCOPED_TRACE(tc.name);
    auto c = WithTimeout(Context::Background(), tc.timeout);
    EXPECT_TRUE(c.ctx.Done());
    EXPECT_EQ(c.ctx.Err(), DeadlineExceeded);
  }
  auto d = WithDeadline(Context::Background(), Clock::now() - 1s);
  EXPECT_EQ(d.ctx.Err(), DeadlineExceeded);

  // Also when a parent's even earlier deadline has not been served yet.
  auto parent = WithDeadline(Context::Background(), Clock::now() - 1h);
  auto child = WithDeadline(parent.ctx, Clock::now() - 1s);
  EXPECT_EQ(child.ctx.Err(), DeadlineExceeded);

  // A cancelled parent's error wins over the child's own passed deadline.
  auto gone = WithCancel(Context::Background());
  gone.cancel();
  // The link to the parent is made before the child's own deadline is looked at, so Canceled is
  // stored first and the later DeadlineExceeded is ignored.
  EXPECT_EQ(WithTimeout(gone.ctx, -1s).ctx.Err(), Canceled);
}

TEST(Context, HugeTimeoutDoesNotOverflow) {
  // Adding this to the current time would overflow, so the sum is clamped to the last time point
  // of the clock.
  auto c = WithTimeout(Context::Background(), Clock::duration::max());
  EXPECT_FALSE(c.ctx.Done());
  ASSERT_TRUE(c.ctx.Deadline().has_value());
  EXPECT_GT(*c.ctx.Deadline(), Clock::now());
  EXPECT_FALSE(c.ctx.WaitFor(1ms));
  c.cancel();
  // The clamped end time turns this into a plain Wait, which returns at once because c is already
  // done.
  EXPECT_TRUE(c.ctx.WaitFor(Clock::duration::max()));
}

TEST(Context, ChildDeadlineIsTheEarlierOne) {
  auto parent = WithTimeout(Context::Background(), 20ms);
  // One hour is not before the parent's 20ms, so the child takes over the parent's deadline and
  // its end comes down the link.
  auto later = WithTimeout(parent.ctx, kNever);
  EXPECT_EQ(later.ctx.Deadline(), parent.ctx.Deadline());

  auto sooner_parent = WithTimeout(Context::Background(), kNever);
  auto sooner = WithTimeout(sooner_parent.ctx, 20ms);
  ASSERT_TRUE(sooner.ctx.Deadline().has_value());
  EXPECT_LT(*sooner.ctx.Deadline(), *sooner_parent.ctx.Deadline());

  later.ctx.Wait();
  EXPECT_EQ(later.ctx.Err(), DeadlineExceeded);
  sooner.ctx.Wait();
  EXPECT_EQ(sooner.ctx.Err(), DeadlineExceeded);
  EXPECT_FALSE(sooner_parent.ctx.Done());
}

TEST(Context, CancelBeatsDeadline) {
  auto c = WithTimeout(Context::Background(), kNever);
  auto child = WithTimeout(c.ctx, kNever);
  c.cancel();
  EXPECT_EQ(child.ctx.Err(), Canceled);
}

TEST(Context, WaitWakesOnCancelFromAnotherThread) {
  auto c = WithCancel(Context::Background());
  auto child = WithCancel(c.ctx);
  std::thread t([&] { c.cancel(); });
  // The cancel may come before or during this wait. The done flag is set and tested under the same
  // mutex, so the wakeup cannot be missed in either order.
  child.ctx.Wait();
  t.join();
  EXPECT_EQ(child.ctx.Err(), Canceled);
  // The done flag is tested before the time, so a time in the past still gives true on a context
  // that has ended.
  EXPECT_TRUE(child.ctx.WaitUntil(Clock::now() - 1s));
}

TEST(OnCancel, RunsOnce) {
  auto c = WithCancel(Context::Background());
  int calls = 0;
  Registration r = c.ctx.OnCancel([&] { calls++; });
  EXPECT_EQ(calls, 0);
  c.cancel();
  c.cancel();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(r.Stop());  // already ran
  EXPECT_EQ(calls, 1);
}

TEST(OnCancel, RunsAtOnceOnCallingThreadWhenDone) {
  auto c = WithCancel(Context::Background());
  c.cancel();
  std::thread::id ran_on;
  Registration r = c.ctx.OnCancel([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(r.Stop());
}

TEST(OnCancel, StopAndDestroyPreventTheCall) {
  auto c = WithCancel(Context::Background());
  int stopped = 0, destroyed = 0, moved = 0;
  Registration r1 = c.ctx.OnCancel([&] { stopped++; });
  EXPECT_TRUE(r1.Stop());
  // The first Stop let go of the state, so this one finds an empty registration.
  EXPECT_FALSE(r1.Stop());
  { Registration r2 = c.ctx.OnCancel([&] { destroyed++; }); }
  Registration r3;
  {
    Registration r4 = c.ctx.OnCancel([&] { moved++; });
    // The move empties r4, so its destructor withdraws nothing and the callback stays pending
    // under r3; that is why moved ends at 1.
    r3 = std::move(r4);
  }
  // Overwriting a registration withdraws the one it held.
  Registration r5 = c.ctx.OnCancel([&] { destroyed++; });
  r5 = c.ctx.OnCancel([] {});
  c.cancel();
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(moved, 1);
}

TEST(OnCancel, CallbacksMayCancelAndRegister) {
  auto a = WithCancel(Context::Background());
  auto b = WithCancel(Context::Background());
  int b_calls = 0, nested_calls = 0;
  Registration inner;
  Registration rb = b.ctx.OnCancel([&] { b_calls++; });
  // This runs inside a.cancel(), after a's callbacks were taken out and its mutex released. Were
  // the mutex still held, OnCancel and Stop on a would try to lock it a second time on the same
  // thread.
  Registration ra = a.ctx.OnCancel([&] {
    b.cancel();
    // a is done by now: this runs at once, inside the callback.
    inner = a.ctx.OnCancel([&] { nested_calls++; });
    // Withdrawing our own registration from inside finds nothing to stop.
    EXPECT_FALSE(ra.Stop());
  });
  a.cancel();
  EXPECT_EQ(b.ctx.Err(), Canceled);
  EXPECT_EQ(b_calls, 1);
  EXPECT_EQ(nested_calls, 1);
}

TEST(OnCancel, DeadlineRunsCallback) {
  auto c = WithTimeout(Context::Background(), 20ms);
  auto other = WithCancel(Context::Background());
  Registration r = c.ctx.OnCancel([&] { other.cancel(); });
  // Waits on other rather than c, since c is already done before its callbacks run and other might
  // not have been cancelled yet.
  other.ctx.Wait();
  EXPECT_EQ(c.ctx.Err(), DeadlineExceeded);
  EXPECT_EQ(other.ctx.Err(), Canceled);
}

TEST(OnCancel, ValueContextSharesItsParentsEnd) {
  static const int key = 0;
  auto c = WithCancel(Context::Background());
  Context v = WithValue(c.ctx, &key, nullptr);
  bool called = false;
  Registration r = v.OnCancel([&] { called = true; });
  c.cancel();
  EXPECT_TRUE(called);
  EXPECT_EQ(v.Err(), Canceled);
}

TEST(OnCancel, RegistrationKeepsCallbackAliveWithoutContext) {
  auto parent = WithCancel(Context::Background());
  bool called = false;
  // The context and its cancel function are temporaries, gone after this statement. The parent's
  // link is weak, so r alone keeps the child's state alive for parent.cancel() to reach.
  Registration r = WithCancel(parent.ctx).ctx.OnCancel([&] { called = true; });
  parent.cancel();
  EXPECT_TRUE(called);
}

TEST(Context, DroppedChildIsNotHeldByParent) {
  static const int key = 0;
  auto parent = WithCancel(Context::Background());
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  {
    // The token is owned by the value node in the middle of the chain, so it is freed only if the
    // whole chain goes when child does, with parent still alive.
    auto child = WithCancel(WithValue(WithCancel(parent.ctx).ctx, &key, std::move(token)));
    ASSERT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
  parent.cancel();
}

TEST(Context, ValueLookupThroughTheChain) {
  // All three hold 0 on purpose: lookup compares addresses, not contents.
  static const int k1 = 0, k2 = 0, missing = 0;
  Context base = WithValue(Context::Background(), &k1, std::make_shared<std::string>("one"));
  auto mid = WithTimeout(base, kNever);
  Context top = WithValue(mid.ctx, &k2, std::make_shared<std::string>("two"));
  Context shadow = WithValue(top, &k1, std::make_shared<std::string>("uno"));

  auto text = [](const Context& c, const void* key) -> std::string {
    auto v = std::static_pointer_cast<const std::string>(c.Value(key));
    return v ? *v : "<none>";
  };
  EXPECT_EQ(text(top, &k1), "one");
  EXPECT_EQ(text(top, &k2), "two");
  EXPECT_EQ(text(shadow, &k1), "uno");
  EXPECT_EQ(text(mid.ctx, &k1), "one");
  // Lookup walks from a node towards the root, so a value added below mid is not visible from it.
  EXPECT_EQ(text(mid.ctx, &k2), "<none>");
  EXPECT_EQ(text(shadow, &missing), "<none>");
  EXPECT_EQ(Context::Background().Value(&k1), nullptr);
  EXPECT_FALSE(base.Done());
  EXPECT_EQ(shadow.Deadline(), mid.ctx.Deadline());
}

TEST(Sleep, Outcomes) {
  EXPECT_TRUE(Sleep(Context::Background(), 5ms).ok());

  auto deadline = WithTimeout(Context::Background(), 20ms);
  EXPECT_EQ(Sleep(deadline.ctx, kNever), DeadlineExceeded);

  auto cancelled = WithCancel(Context::Background());
  std::atomic<pid_t> sleeper{0};
  std::thread t([&] {
    EXPECT_TRUE(testutil::AwaitAsleep(sleeper));  // cancels a sleep under way
    cancelled.cancel();
  });
  sleeper = testutil::ThreadId();
  EXPECT_EQ(Sleep(cancelled.ctx, kNever), Canceled);
  t.join();
  // Already done: no sleeping at all.
  EXPECT_EQ(Sleep(cancelled.ctx, kNever), Canceled);
}

TEST(Concurrency, ManyThreadsCancelAndRegister) {
  for (int round = 0; round < 20; round++) {
    auto root = WithCancel(Context::Background());
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::atomic<int> calls{0};
    std::atomic<bool> go{false};
    // Sized up front so that each thread appends only to its own inner vector and needs no lock.
    std::vector<std::vector<WithCancelResult>> children(kThreads);
    std::vector<std::vector<Registration>> regs(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        for (int j = 0; j < kPerThread; j++) {
          auto c = WithCancel(root.ctx);
          // Keeping the registration keeps the child's state alive, so the children dropped below
          // are still ended by root and counted.
          regs[i].push_back(c.ctx.OnCancel([&] { calls++; }));
          if (j % 3 == 0) c.cancel();  // cancelled early: deregisters itself
          if (j % 5 == 0) continue;    // dropped at once
          children[i].push_back(std::move(c));
        }
        // The first thread to finish ends root while others may still be adding children. Those
        // start out done and run their callback at once, so the total stays 8 * 50 = 400.
        root.cancel();
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(root.ctx.Err(), Canceled);
    for (auto& per : children) {
      for (auto& c : per) EXPECT_EQ(c.ctx.Err(), Canceled);
    }
    // Every child ended exactly once, however it ended.
    EXPECT_EQ(calls.load(), kThreads * kPerThread);
  }
}

TEST(Concurrency, DeadlinesAndCancelsRace) {
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 100; j++) {
        // Delays cycle through 0, 1 and 2ms. With 0 the context is done before any cancel;
        // otherwise, where i + j is odd, the cancel and the timer compete and either error may
        // win.
        auto c = WithTimeout(Context::Background(), (j % 3) * 1ms);
        auto child = WithCancel(c.ctx);
        if ((i + j) % 2) c.cancel();
        child.ctx.Wait();
        errors::Error err = child.ctx.Err();
        if (err == Canceled || err == DeadlineExceeded) done++;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 8 threads times 100 rounds, each ending with one of the two errors.
  EXPECT_EQ(done.load(), 800);
}

TEST(Context, PendingTimersAtExit) {
  // Left pending on purpose: static destruction runs while the timer still
  // holds an entry for this context.
  static WithCancelResult pending = WithTimeout(Context::Background(), kNever);
  // Constructed after pending, so destroyed before it: the callback is withdrawn first, then the
  // context's state removes its entry from the timer, which is never destroyed.
  static Registration reg = pending.ctx.OnCancel([] {});
  EXPECT_FALSE(pending.ctx.Done());
}

}  // namespace
}  // namespace context
