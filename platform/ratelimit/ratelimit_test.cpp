/*
 * Drives the token bucket with a fake clock, so the tests decide how much time passes while a
 * limiter waits. Where one waiter must block, a second thread calls Wait, the test holds until
 * that thread is parked on the clock, and only then advances time or cancels. Joining the thread
 * orders its write to err before the test reads it.
 */
#include "platform/ratelimit/ratelimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/timing/fake.h"

namespace {

using namespace std::chrono_literals;

struct LimiterTest : ::testing::Test {
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
};

TEST_F(LimiterTest, StartsFullThenPacesAtTheRate) {
  ratelimit::Limiter limiter(19.8, 9, clock);
  for (int i = 0; i < 9; i++) ASSERT_TRUE(limiter.Wait({}).ok()) << i;
  EXPECT_EQ(clock.Waiters(), 0u);  // the burst never touched the clock

  // Starts as an error, so the check after the join passes only if Wait really returned success.
  errors::Error err = errors::New("not run");
  std::thread waiter([&] { err = limiter.Wait({}); });
  // Without this the clock could move before the thread has called Wait, and the count checked
  // below would be a race.
  clock.BlockUntilWaiters(1);
  clock.Advance(50ms);  // a token takes 1/19.8 s, about 50.5 ms
  EXPECT_EQ(clock.Waiters(), 1u);
  clock.Advance(1ms);
  waiter.join();
  EXPECT_TRUE(err.ok()) << err.Text();
}

TEST_F(LimiterTest, UnlimitedAlwaysPasses) {
  ratelimit::Limiter limiter(ratelimit::Inf, 0, clock);
  for (int i = 0; i < 1000; i++) ASSERT_TRUE(limiter.Wait({}).ok());
  EXPECT_EQ(clock.Waiters(), 0u);
}

TEST_F(LimiterTest, RefusesWhatCanNeverBeTaken) {
  ratelimit::Limiter limiter(1.98, 0, clock);
  EXPECT_EQ(limiter.Wait({}).Text(), "rate: Wait(n=1) exceeds limiter's burst 0");
  ratelimit::Limiter three(5, 3, clock);
  EXPECT_EQ(three.WaitN({}, 4).Text(), "rate: Wait(n=4) exceeds limiter's burst 3");
}

TEST_F(LimiterTest, FailsAtOnceWhenTheWaitWouldPassTheDeadline) {
  // One token per 60 s: once the first is taken the next is a minute off, well past the 10 s
  // deadline.
  ratelimit::Limiter limiter(1.0 / 60, 1, clock);
  ASSERT_TRUE(limiter.Wait({}).ok());
  auto [ctx, cancel] = context::WithTimeout({}, 10s);
  EXPECT_EQ(limiter.Wait(ctx).Text(), "rate: Wait(n=1) would exceed context deadline");
  cancel();
  // Nothing was reserved: a minute later one token is there again.
  clock.Advance(60s);
  EXPECT_NEAR(limiter.Tokens(), 1.0, 1e-6);
}

TEST_F(LimiterTest, AnEndedContextFailsBeforeAnything) {
  ratelimit::Limiter limiter(ratelimit::Inf, 0, clock);
  auto [ctx, cancel] = context::WithCancel({});
  cancel();
  EXPECT_EQ(limiter.Wait(ctx), context::Canceled);
}

TEST_F(LimiterTest, CancelWakesAWaiterAndGivesTheTokenBack) {
  ratelimit::Limiter limiter(1, 1, clock);
  ASSERT_TRUE(limiter.Wait({}).ok());
  auto [ctx, cancel] = context::WithCancel({});
  errors::Error err;
  std::thread waiter([&, c = ctx] { err = limiter.Wait(c); });
  clock.BlockUntilWaiters(1);
  EXPECT_LT(limiter.Tokens(), 0);
  cancel();
  waiter.join();
  EXPECT_EQ(err, context::Canceled);
  // The clock never moved, so giving the reservation back lifts the balance from -1 to 0, not to
  // 1.
  EXPECT_NEAR(limiter.Tokens(), 0.0, 1e-6);
}

TEST_F(LimiterTest, ConcurrentWaitersEachGetTheirOwnToken) {
  // 100 per second, burst 1: 40 tokens need at least 390 ms of clock time.
  ratelimit::Limiter limiter(100, 1, clock);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; i++) {
        if (limiter.Wait({}).ok()) done++;
      }
    });
  }
  auto start = clock.Monotonic();
  // Only this thread moves the clock. A failed Wait is not counted, so the loop ends only if all 8
  // x 5 waits succeed.
  while (done.load() < 40) {
    clock.Advance(1ms);
    std::this_thread::yield();
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done.load(), 40);
  EXPECT_GE(clock.Monotonic() - start, 390ms);
}

}  // namespace
