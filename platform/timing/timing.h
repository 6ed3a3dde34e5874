// The clock and the random source, behind one seam.
//
// Code that reads the time, sleeps, waits with a bound or schedules work for
// later takes a Clock& (SystemClock() in the program); code that draws random
// numbers takes a Random& (SystemRandom()). Tests hand in a FakeClock
// (fake.h), whose time moves only when the test advances it, and a seeded
// FakeRandom, so that no test waits for a real interval.
//
// Example:
//   // a retry loop's wait: ends early, with ctx's error, when ctx ends
//   if (errors::Error err = clock.Sleep(ctx, backoff); !err.ok()) return err;
//
//   // a bounded wait for a condition, the bound measured on the same clock
//   std::unique_lock lock(mu_);
//   bool got = clock.WaitUntil(lock, cv_, clock.Monotonic() + 5s, [&] { return ready_; });
//
// Everything here is safe to use from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace timing {

using Duration = std::chrono::nanoseconds;

// One pending call made by Clock::AfterFunc. Destroying the Timer stops it,
// so a callback that uses its owner never runs after the owner is gone; a
// callback that has already started is never waited for.
class Timer {
 public:
  virtual ~Timer() = default;
  // Keeps the callback from running. True when this call stopped it; false
  // when it already ran, is running, or was stopped before.
  virtual bool Stop() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall time: for timestamps that people read.
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // Time that never goes back: for deadlines and for measuring intervals.
  virtual std::chrono::steady_clock::time_point Monotonic() const = 0;

  // Blocks for d on this clock or until ctx ends, whichever comes first;
  // then returns ctx.Err() (empty when the time ran out on a live context).
  virtual errors::Error Sleep(const context::Context& ctx, Duration d) = 0;

  // Calls fn once, on a thread of its own, once d has passed on this clock.
  // The returned Timer stops it (see Timer); it is never null.
  [[nodiscard]] virtual std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> fn) = 0;

  // cv.wait(lock, pred) bounded by deadline on this clock's Monotonic time:
  // returns once pred() holds or the deadline has passed, with lock held,
  // and returns pred(). lock must be locked, and every change to what pred
  // reads must be made under lock's mutex and followed by a notify on cv.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         std::chrono::steady_clock::time_point deadline,
                         const std::function<bool()>& pred) = 0;
};

// The real clock of the process. Never destroyed.
Clock& SystemClock();

class Random {
 public:
  virtual ~Random() = default;
  // 64 uniformly random bits.
  virtual uint64_t Uint64() = 0;
  // Uniform in [0, 1), from the top 53 bits of Uint64.
  double Float64();
};

// Seeded from the operating system once; never destroyed.
Random& SystemRandom();

// A deterministic sequence (SplitMix64) for tests: the same seed gives the
// same numbers on every machine.
class FakeRandom : public Random {
 public:
  explicit FakeRandom(uint64_t seed) : state_(seed) {}
  uint64_t Uint64() override;

 private:
  std::mutex mu_;
  uint64_t state_;
};

}  // namespace timing
