// A clock for tests: its time moves only when the test calls Advance.
//
// Example:
//   timing::FakeClock clock(std::chrono::system_clock::time_point{});
//   std::thread t([&] { err = clock.Sleep(ctx, 5s); });
//   clock.BlockUntilWaiters(1);  // the sleeper is now blocked on the clock
//   clock.Advance(5s);           // wakes it; no real time passes
//   t.join();
//
// Now and Monotonic move together; Monotonic starts at the steady clock's
// epoch. Context deadlines are not on this clock: code under test that must
// time out on it waits with Sleep, AfterFunc or WaitUntil.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/timing/timing.h"

namespace timing {

class FakeClock : public Clock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point start);
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  // Everyone blocked on the clock must have returned; pending timers are dropped.
  ~FakeClock() override;

  std::chrono::system_clock::time_point Now() const override;
  std::chrono::steady_clock::time_point Monotonic() const override;
  errors::Error Sleep(const context::Context& ctx, Duration d) override;
  // fn runs on the thread that calls Advance, before Advance returns.
  std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> fn) override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::chrono::steady_clock::time_point deadline, const std::function<bool()>& pred) override;

  // Moves the time forward by d (nothing for d <= 0). Timers due by then fire
  // in the order of their deadlines (in the order they were made for equal
  // ones), each with the time set to its own deadline, so one that a callback
  // makes fires in the same call when it falls due by the end. Sleepers and
  // WaitUntil callers whose deadline passed are woken, none is missed.
  // Must not be called with the mutex of a WaitUntil caller held.
  void Advance(Duration d);

  // How many are blocked or scheduled on the clock and not yet due:
  // sleepers and WaitUntil callers whose deadline is still ahead, and timers
  // neither fired nor stopped. One that Advance woke no longer counts, even
  // before its thread has run, so a test can advance step by step while the
  // count is above zero without running past the deadline it waits for.
  size_t Waiters() const;
  // Blocks until Waiters() >= n, so a test can advance once the code under
  // test is waiting on the clock. Waits on a condition, never on real time.
  void BlockUntilWaiters(size_t n);
  // The same, also ending as soon as stop() holds: stop is checked at the
  // start, whenever the clock's waiters change, and at every Wake().
  void BlockUntilWaitersOr(size_t n, const std::function<bool()>& stop);
  // Has the callers of BlockUntilWaitersOr check their stop again.
  void Wake();

 private:
  struct timerEntry;
  class fakeTimer;
  struct waiter {
    std::mutex* mu;
    std::condition_variable* cv;
    Duration deadline;
    int inflight = 0;  // wake-ups Advance is still delivering; guarded by mu_
  };

  size_t waitersLocked() const;
  // Wakes sleepers and the WaitUntil callers due at elapsed_; lk is unlocked
  // while it takes the callers' mutexes.
  void wakeDue(std::unique_lock<std::mutex>& lk);

  mutable std::mutex mu_;
  std::condition_variable cv_;  // sleepers and BlockUntilWaiters
  const std::chrono::system_clock::time_point start_;
  Duration elapsed_{0};
  uint64_t next_ = 1;
  std::multiset<Duration> sleepers_;  // their deadlines
  std::map<std::pair<Duration, uint64_t>, std::shared_ptr<timerEntry>> timers_;
  std::set<waiter*> waits_;
};

}  // namespace timing
