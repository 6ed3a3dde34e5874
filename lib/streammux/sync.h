// Waiting primitives of the sessions and streams.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/timing/timing.h"

namespace streammux {

// The time points of deadlines: the Monotonic time of a timing::Clock.
using Clock = std::chrono::steady_clock;

// A signal raised once that stays raised, for any number of waiters.
class Signal {
 public:
  void Close();
  bool IsClosed() const;
  void Wait() const;
  // True when the signal was raised by t on clock.
  bool WaitUntil(timing::Clock& clock, Clock::time_point t) const;
  template <class Rep, class Period>
  bool WaitFor(timing::Clock& clock, std::chrono::duration<Rep, Period> d) const {
    return WaitUntil(clock, clock.Monotonic() + d);
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool closed_ = false;
};

// A wake-up signal with room for one: a notification while one is pending
// is absorbed.
class notifier {
 public:
  void notify();
  // Waits until a notification is pending and takes it; false when the
  // deadline (if any) passed first on clock.
  bool wait(timing::Clock& clock, std::optional<Clock::time_point> deadline);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
};

// Runs callbacks at points in time of a clock on the thread that calls run.
class timerQueue {
 public:
  using Func = std::function<void()>;

  // clock must outlive the queue.
  explicit timerQueue(timing::Clock& clock) : clock_(clock) {}

  // Schedules f after d; the id cancels it. Returns 0 once stopped.
  uint64_t schedule(Clock::duration d, Func f);
  // Withdraws a callback that has not started. Safe from a callback.
  void cancel(uint64_t id);
  // Drops every pending callback and makes run return.
  void stop();
  // The loop: runs due callbacks, one at a time, until stop.
  void run();

 private:
  using Entries = std::multimap<Clock::time_point, std::pair<uint64_t, Func>>;
  timing::Clock& clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  Entries entries_;
  std::unordered_map<uint64_t, Entries::iterator> byID_;
  uint64_t nextID_ = 1;
  uint64_t earliestChanged_ = 0;  // counts new first entries, so run looks again
  bool stopped_ = false;
};

}  // namespace streammux

namespace streammux {

// A bounded queue that can be closed; a closed queue refuses pushes and
// wakes every waiter.
template <class T>
class chanQueue {
 public:
  enum class Result { ok, closed, timeout };

  explicit chanQueue(size_t capacity) : cap_(capacity) {}

  // Waits for room until the deadline (if any) on clock.
  Result push(T v, timing::Clock& clock, std::optional<Clock::time_point> deadline) {
    std::unique_lock<std::mutex> lock(mu_);
    auto ready = [&] { return closed_ || q_.size() < cap_; };
    if (deadline) {
      if (!clock.WaitUntil(lock, notFull_, *deadline, ready)) return Result::timeout;
    } else {
      notFull_.wait(lock, ready);
    }
    if (closed_) return Result::closed;
    q_.push_back(std::move(v));
    notEmpty_.notify_one();
    return Result::ok;
  }

  // Queues without waiting; false when full or closed.
  bool tryPush(T v) {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_ || q_.size() >= cap_) return false;
    q_.push_back(std::move(v));
    notEmpty_.notify_one();
    return true;
  }

  // Waits for an element; closed once the queue is closed, and when stop
  // (checked on every wake) says so.
  template <class Stop>
  Result pop(T& out, Stop stop) {
    std::unique_lock<std::mutex> lock(mu_);
    notEmpty_.wait(lock, [&] { return closed_ || !q_.empty() || stop(); });
    if (closed_ || q_.empty()) return Result::closed;
    out = std::move(q_.front());
    q_.pop_front();
    notFull_.notify_one();
    return Result::ok;
  }
  Result pop(T& out) {
    return pop(out, [] { return false; });
  }

  // Wakes waiting poppers so they look at their stop condition again.
  void wake() {
    std::lock_guard<std::mutex> lock(mu_);
    notEmpty_.notify_all();
  }

  // Closes the queue and hands back what it held.
  std::deque<T> close() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
    return std::move(q_);
  }

 private:
  std::mutex mu_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<T> q_;
  size_t cap_;
  bool closed_ = false;
};

// A counting semaphore of fixed capacity that can be closed.
class semaphore {
 public:
  explicit semaphore(int capacity) : cap_(capacity) {}
  // Takes a slot, waiting while all are held; false once closed.
  bool acquire();
  // Gives a slot back without waiting; false when none was held.
  bool tryRelease();
  void close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int cap_;
  int held_ = 0;
  bool closed_ = false;
};

}  // namespace streammux
