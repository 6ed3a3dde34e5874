/*
 * Checks the fake clock, the system clock and the random sources through their public calls. Where
 * a test blocks other threads on a FakeClock, it first waits until they are registered there and
 * only then advances, cancels or notifies. That order matters because Sleep counts from the time
 * at which it registers: a thread that came after the Advance would wait for time that nobody
 * adds. The system clock tests use delays of zero or an hour, so that a wait which fails to end
 * early shows up as a hang.
 */
#include "platform/timing/timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/timing/fake.h"

namespace timing {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

const std::chrono::system_clock::time_point kStart{std::chrono::seconds(1700000000)};

// ---- FakeClock: time ----

TEST(FakeClock, TimeMovesOnlyByAdvance) {
  FakeClock clock(kStart);
  Steady::time_point mono = clock.Monotonic();
  EXPECT_EQ(clock.Now(), kStart);
  clock.Advance(90s);
  EXPECT_EQ(clock.Now(), kStart + 90s);
  EXPECT_EQ(clock.Monotonic() - mono, 90s);
  // Time never goes back.
  clock.Advance(-5s);
  clock.Advance(0s);
  EXPECT_EQ(clock.Now(), kStart + 90s);
}

// ---- FakeClock: timers ----

TEST(FakeClock, TimersFireInDeadlineOrderEachAtItsOwnTime) {
  FakeClock clock(kStart);
  std::vector<std::string> fired;
  auto record = [&](std::string name) {
    // name is copied because record's parameter is gone by the time the callback runs. Reading
    // clock.Now() here works only because Advance releases the clock's mutex around each callback.
    return [&, name] { fired.push_back(name + "@" + std::to_string((clock.Now() - kStart) / 1s)); };
  };
  // The timers are made out of deadline order, and their handles are kept because destroying one
  // would stop its timer.
  auto c = clock.AfterFunc(3s, record("c"));
  auto a = clock.AfterFunc(1s, record("a"));
  auto b1 = clock.AfterFunc(2s, record("b1"));
  auto b2 = clock.AfterFunc(2s, record("b2"));  // equal deadlines: in the order made
  auto late = clock.AfterFunc(10s, record("late"));

  clock.Advance(5s);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@1", "b1@2", "b2@2", "c@3"}));
  EXPECT_EQ(clock.Now(), kStart + 5s);
  // This step ends exactly at 10s, the deadline of late: a timer due at the target time still
  // fires.
  clock.Advance(5s);
  EXPECT_EQ(fired.back(), "late@10");
  EXPECT_EQ(fired.size(), 5u);
}

TEST(FakeClock, ATimerMadeByACallbackFiresInTheSameAdvanceWhenDue) {
  FakeClock clock(kStart);
  std::vector<int> ticks;
  std::vector<std::unique_ptr<Timer>> timers;
  // Each run arms the next one 2s after its own deadline, not after the end of the Advance: 2, 4,
  // 6, then 8, which lies beyond the target of 7 and stays pending. The handles go into timers
  // since a dropped one would stop the chain.
  std::function<void()> tick = [&] {
    ticks.push_back(static_cast<int>((clock.Now() - kStart) / 1s));
    timers.push_back(clock.AfterFunc(2s, tick));
  };
  timers.push_back(clock.AfterFunc(2s, tick));
  clock.Advance(7s);
  EXPECT_EQ(ticks, (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(clock.Waiters(), 1u);  // the one due at 8
}

TEST(FakeClock, StopBeforeAndAfterFiring) {
  FakeClock clock(kStart);
  int ran = 0;
  // The two callbacks add different amounts, so the sum tells which ran: 10 means only the second,
  // 11 would mean both.
  auto stopped = clock.AfterFunc(1s, [&] { ran += 1; });
  auto fires = clock.AfterFunc(1s, [&] { ran += 10; });
  EXPECT_TRUE(stopped->Stop());
  EXPECT_FALSE(stopped->Stop());  // stopped before
  clock.Advance(1s);
  EXPECT_EQ(ran, 10);
  EXPECT_FALSE(fires->Stop());  // already ran
  clock.Advance(1h);
  EXPECT_EQ(ran, 10);
}

TEST(FakeClock, DestroyingATimerStopsItAndReleasesItsCallback) {
  FakeClock clock(kStart);
  auto owned = std::make_shared<int>(0);
  // The weak pointer watches without owning. After the move into the lambda the callback holds the
  // only owner, so watch expires just when the callback is destroyed.
  std::weak_ptr<int> watch = owned;
  {
    auto t = clock.AfterFunc(1s, [owned = std::move(owned)] { ++*owned; });
    EXPECT_EQ(clock.Waiters(), 1u);
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(clock.Waiters(), 0u);
  // The stopped entry is still in the clock's map with an empty function; Advance must skip it, as
  // calling it would throw.
  clock.Advance(1s);
}

TEST(FakeClock, ANonPositiveDelayFiresOnTheNextAdvance) {
  FakeClock clock(kStart);
  int ran = 0;
  auto t = clock.AfterFunc(-1s, [&] { ++ran; });
  EXPECT_EQ(ran, 0);  // never on the caller's thread inside AfterFunc
  // The negative delay was raised to zero, so the timer is due at once, but Advance returns early
  // for 0s; one nanosecond is the smallest step that looks at the timers.
  clock.Advance(1ns);
  EXPECT_EQ(ran, 1);
}

// ---- FakeClock: sleeping ----

TEST(FakeClock, SleepEndsWhenItsTimeHasPassed) {
  FakeClock clock(kStart);
  // The async policy is required: a deferred call would start only at get(), and BlockUntilWaiters
  // would never return.
  auto done = std::async(std::launch::async, [&] { return clock.Sleep(context::Context(), 5s); });
  clock.BlockUntilWaiters(1);
  clock.Advance(4s);
  EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(clock.Waiters(), 1u);
  clock.Advance(1s);
  EXPECT_TRUE(done.get().ok());
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(FakeClock, BlockUntilWaitersOrEndsAtAWaiterOrAtTheStop) {
  FakeClock clock(kStart);
  // A stop that already holds: at once.
  clock.BlockUntilWaitersOr(1, [] { return true; });
  // A sleeper arrives.
  auto slept = std::async(std::launch::async, [&] { return clock.Sleep(context::Context(), 1s); });
  clock.BlockUntilWaitersOr(1, [] { return false; });
  EXPECT_EQ(clock.Waiters(), 1u);
  clock.Advance(1s);
  EXPECT_TRUE(slept.get().ok());
  // No waiter ever comes: Wake after the stop was set ends the block.
  std::atomic<bool> stop{false};
  // stop is set before Wake because Wake only has the condition checked again. If both happen
  // before the main thread blocks, its first check already sees stop.
  auto stopper = std::async(std::launch::async, [&] {
    stop = true;
    clock.Wake();
  });
  clock.BlockUntilWaitersOr(1, [&] { return stop.load(); });
  stopper.get();
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(FakeClock, SleepEndsWithTheContextsError) {
  FakeClock clock(kStart);
  auto [ctx, cancel] = context::WithCancel(context::Context());
  // ctx is a structured binding, which a lambda cannot capture directly before C++20, hence the
  // copy by name.
  auto done = std::async(std::launch::async, [&, ctx = ctx] { return clock.Sleep(ctx, 1h); });
  clock.BlockUntilWaiters(1);
  cancel();
  EXPECT_EQ(done.get(), context::Canceled);
  EXPECT_EQ(clock.Now(), kStart);

  // On a context that already ended it returns at once, even for no time.
  EXPECT_EQ(clock.Sleep(ctx, 1h), context::Canceled);
  EXPECT_EQ(clock.Sleep(ctx, 0s), context::Canceled);
  EXPECT_TRUE(clock.Sleep(context::Context(), 0s).ok());
}

// ---- FakeClock: bounded waits ----

struct guarded {
  // The state behind one bounded wait: the predicate reads ready under mu, and cv announces a
  // change to it.
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
};

TEST(FakeClock, WaitUntilEndsAtTheDeadlineOrWhenTheConditionHolds) {
  FakeClock clock(kStart);
  guarded g;
  auto timedOut = std::async(std::launch::async, [&] {
    std::unique_lock lock(g.mu);
    return clock.WaitUntil(lock, g.cv, clock.Monotonic() + 5s, [&] { return g.ready; });
  });
  clock.BlockUntilWaiters(1);
  clock.Advance(5s);
  EXPECT_FALSE(timedOut.get());

  // The time already stands at 5s, so this deadline is 10s. Nothing advances the clock again, so
  // only the condition can end the wait.
  auto woken = std::async(std::launch::async, [&] {
    std::unique_lock lock(g.mu);
    return clock.WaitUntil(lock, g.cv, clock.Monotonic() + 5s, [&] { return g.ready; });
  });
  clock.BlockUntilWaiters(1);
  {
    // Changing ready under the mutex keeps the change from falling between the waiter's check and
    // its wait, where the notify would be lost.
    std::lock_guard lock(g.mu);
    g.ready = true;
  }
  g.cv.notify_all();
  EXPECT_TRUE(woken.get());
  EXPECT_EQ(clock.Now(), kStart + 5s);

  // A deadline already passed: the condition decides, without blocking.
  std::unique_lock lock(g.mu);
  EXPECT_TRUE(clock.WaitUntil(lock, g.cv, clock.Monotonic() - 1s, [&] { return g.ready; }));
  g.ready = false;
  // A deadline equal to the current time counts as passed. No other thread is left to wake this
  // one, so blocking here would hang.
  EXPECT_FALSE(clock.WaitUntil(lock, g.cv, clock.Monotonic(), [&] { return g.ready; }));
  EXPECT_TRUE(lock.owns_lock());
}

// Many sleepers and waiters with spread deadlines while the time moves in
// small steps: every one must come back once its deadline has passed (a lost
// wake-up hangs the test), and none before.
TEST(FakeClock, NoWakeUpIsLostUnderConcurrency) {
  FakeClock clock(kStart);
  constexpr int kEach = 16;
  guarded g;
  std::atomic<int> early{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kEach; ++i) {
    // Deadlines run from 10ms to 160ms, each shared by one sleeper and one waiter. The delay given
    // to Sleep equals the absolute deadline only because the time stays at zero until all 32
    // threads are registered.
    auto deadline = Duration(std::chrono::milliseconds(10 * (i + 1)));
    threads.emplace_back([&, deadline] {
      EXPECT_TRUE(clock.Sleep(context::Context(), deadline).ok());
      // The time is read after the return and never goes back, so a thread that was woken properly
      // cannot be counted as early.
      if (clock.Now() - kStart < deadline) ++early;
    });
    threads.emplace_back([&, deadline] {
      std::unique_lock lock(g.mu);
      Steady::time_point end = Steady::time_point(deadline);
      EXPECT_FALSE(clock.WaitUntil(lock, g.cv, end, [&] { return g.ready; }));
      if (clock.Monotonic() < end) ++early;
    });
  }
  // Noise on the waiters' condition variable: spurious wake-ups must not end a wait.
  std::atomic<bool> stop{false};
  std::thread noise([&] {
    while (!stop) g.cv.notify_all();
  });
  clock.BlockUntilWaiters(2 * kEach);
  // 320 steps of 1ms, twice the longest deadline of 160ms.
  for (int step = 0; step < 2 * kEach * 10; ++step) clock.Advance(1ms);
  for (auto& t : threads) t.join();
  stop = true;
  noise.join();
  EXPECT_EQ(early.load(), 0);
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST(FakeClock, TimersStoppedFromOtherThreadsRunAtMostOnce) {
  FakeClock clock(kStart);
  constexpr int kTimers = 200;
  std::atomic<int> ran{0};
  std::vector<std::unique_ptr<Timer>> timers;
  // Delays of 0 to 6ms, so many timers share a deadline and the ten steps below reach them all
  // while the other thread is stopping them.
  for (int i = 0; i < kTimers; ++i) timers.push_back(clock.AfterFunc(std::chrono::milliseconds(i % 7), [&] { ++ran; }));
  std::atomic<int> stopped{0};
  std::thread stopper([&] {
    for (auto& t : timers) stopped += t->Stop() ? 1 : 0;
  });
  for (int i = 0; i < 10; ++i) clock.Advance(1ms);
  stopper.join();
  // Whoever claims an entry first either runs it or stops it, so each timer adds one to exactly
  // one counter, however the threads interleave. Both are final here: Advance runs its callbacks
  // before it returns, and stopper has been joined.
  EXPECT_EQ(ran + stopped, kTimers);
}

// ---- the system clock ----

TEST(SystemClock, AfterFuncRunsOnAThreadOfItsOwn) {
  Clock& clock = SystemClock();
  std::promise<std::thread::id> ran;
  auto t = clock.AfterFunc(0s, [&] { ran.set_value(std::this_thread::get_id()); });
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
  // The scheduler claims the entry before it starts the callback's thread, so once the value has
  // arrived Stop has to report false.
  EXPECT_FALSE(t->Stop());
}

TEST(SystemClock, AStoppedTimerNeverRuns) {
  Clock& clock = SystemClock();
  std::atomic<bool> ran{false};
  auto t = clock.AfterFunc(1h, [&] { ran = true; });
  EXPECT_TRUE(t->Stop());
  EXPECT_FALSE(t->Stop());
  t.reset();
  // A later timer still fires: stopping one does not disturb the others.
  std::promise<void> next;
  // The scheduler's thread may still be waiting for the hour-long deadline; the new entry becomes
  // the earliest, so Add has to wake it.
  auto u = clock.AfterFunc(0s, [&] { next.set_value(); });
  next.get_future().get();
  EXPECT_FALSE(ran);
}

TEST(SystemClock, SleepAndWaitUntilEndWithoutWaitingOutTheirTime) {
  Clock& clock = SystemClock();
  auto [ctx, cancel] = context::WithCancel(context::Context());
  cancel();
  EXPECT_EQ(clock.Sleep(ctx, 1h), context::Canceled);
  EXPECT_TRUE(clock.Sleep(context::Context(), 0s).ok());

  guarded g;
  g.ready = true;
  std::unique_lock lock(g.mu);
  EXPECT_TRUE(clock.WaitUntil(lock, g.cv, clock.Monotonic() + 1h, [&] { return g.ready; }));
  g.ready = false;
  EXPECT_FALSE(clock.WaitUntil(lock, g.cv, clock.Monotonic() - 1s, [&] { return g.ready; }));
  Steady::time_point a = clock.Monotonic();
  // Two reads may fall on the same tick, so equal values are allowed.
  EXPECT_LE(a, clock.Monotonic());
}

// ---- random ----

TEST(Random, FakeIsSeededAndDeterministic) {
  FakeRandom a(0), b(0), c(1);
  EXPECT_EQ(a.Uint64(), 0xe220a8397b1dcdafULL);  // SplitMix64's first value for seed 0
  EXPECT_EQ(a.Uint64(), 0x6e789e6aa1b965f4ULL);
  // Two draws bring b level with a, so that the third values are compared.
  b.Uint64();
  b.Uint64();
  EXPECT_EQ(a.Uint64(), b.Uint64());
  EXPECT_NE(FakeRandom(0).Uint64(), c.Uint64());
}

TEST(Random, Float64StaysInTheUnitInterval) {
  FakeRandom fake(42);
  std::set<double> seen;
  // The cast gives both list elements the same type, without which the loop could not deduce one.
  for (Random* r : {static_cast<Random*>(&fake), &SystemRandom()}) {
    for (int i = 0; i < 1000; ++i) {
      double f = r->Float64();
      ASSERT_GE(f, 0.0);
      ASSERT_LT(f, 1.0);
      seen.insert(f);
    }
  }
  // Out of 2000 draws; a source that is stuck or repeats in a short cycle falls far below this.
  EXPECT_GT(seen.size(), 1900u);
}

// All ones from the source is the edge of the interval: still below 1.
TEST(Random, Float64OfAllOnesIsBelowOne) {
  struct ones : Random {
    uint64_t Uint64() override { return ~uint64_t{0}; }
  } r;
  // The shift leaves 2^53 - 1, and scaling gives 1 - 2^-53. A double holds that exactly, so
  // nothing rounds up to 1.
  EXPECT_LT(r.Float64(), 1.0);
  struct zeros : Random {
    uint64_t Uint64() override { return 0; }
  } z;
  EXPECT_EQ(z.Float64(), 0.0);
}

}  // namespace
}  // namespace timing
