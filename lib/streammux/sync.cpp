/*
 * Blocks and wakes threads, with a mutex and condition variable in each object guarding the
 * condition its waiters test. Timed waits go through the clock they are given, so moving that
 * clock decides when they end. The timer queue keeps entries sorted by due time and also by id,
 * and both maps must change together.
 */
#include "lib/streammux/sync.h"

#include <utility>
#include <vector>

namespace streammux {

void Signal::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  closed_ = true;
  cv_.notify_all();
}

bool Signal::IsClosed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

void Signal::Wait() const {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return closed_; });
}

bool Signal::WaitUntil(timing::Clock& clock, Clock::time_point t) const {
  std::unique_lock<std::mutex> lock(mu_);
  return clock.WaitUntil(lock, cv_, t, [&] { return closed_; });
}

// pending_ stays set when nobody waits, so a notification that lands between a caller's check and
// its wait is not lost.
void notifier::notify() {
  std::lock_guard<std::mutex> lock(mu_);
  pending_ = true;
  cv_.notify_one();
}

bool notifier::wait(timing::Clock& clock, std::optional<Clock::time_point> deadline) {
  std::unique_lock<std::mutex> lock(mu_);
  if (deadline) {
    if (!clock.WaitUntil(lock, cv_, *deadline, [&] { return pending_; })) return false;
  } else {
    cv_.wait(lock, [&] { return pending_; });
  }
  pending_ = false;
  return true;
}

uint64_t timerQueue::schedule(Clock::duration d, Func f) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stopped_) return 0;
  uint64_t id = nextID_++;
  auto when = clock_.Monotonic() + d;
  auto it = entries_.emplace(when, std::make_pair(id, std::move(f)));
  byID_.emplace(id, it);
  // Only a new first entry shortens the sleep of run: if it waits for time 10, an entry due at 5
  // must wake it, one due at 12 need not.
  if (it == entries_.begin()) {
    ++earliestChanged_;
    cv_.notify_one();
  }
  return id;
}

// Does not wait for a callback already running: run removes the id before calling it, so the
// lookup finds nothing.
void timerQueue::cancel(uint64_t id) {
  if (id == 0) return;
  Func dropped;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mu_);
  auto it = byID_.find(id);
  if (it == byID_.end()) return;
  dropped = std::move(it->second->second.second);
  entries_.erase(it->second);
  byID_.erase(it);
}

void timerQueue::stop() {
  Entries dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = true;
    dropped.swap(entries_);
    byID_.clear();
    cv_.notify_all();
  }
}

void timerQueue::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (stopped_) return;
    if (entries_.empty()) {
      cv_.wait(lock, [&] { return stopped_ || !entries_.empty(); });
      continue;
    }
    auto first = entries_.begin();
    Clock::time_point when = first->first;  // the entry may go while we wait
    if (when > clock_.Monotonic()) {
      // Until it is due, or an earlier entry came, or the queue stopped.
      uint64_t seen = earliestChanged_;
      (void)clock_.WaitUntil(lock, cv_, when, [&] { return stopped_ || earliestChanged_ != seen; });
      continue;
    }
    // Taken out of both maps before unlocking, so the callback can schedule or cancel without
    // meeting its own entry.
    Func f = std::move(first->second.second);
    byID_.erase(first->second.first);
    entries_.erase(first);
    lock.unlock();
    f();
    // Destroys the captures while mu_ is free, since their destructors may call back into the
    // queue.
    f = nullptr;
    lock.lock();
  }
}

}  // namespace streammux

namespace streammux {

// Closing wins over a free slot, so no slot is taken after close.
bool semaphore::acquire() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return closed_ || held_ < cap_; });
  if (closed_) return false;
  ++held_;
  return true;
}

bool semaphore::tryRelease() {
  std::lock_guard<std::mutex> lock(mu_);
  if (held_ == 0) return false;
  --held_;
  cv_.notify_one();
  return true;
}

void semaphore::close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

}  // namespace streammux
