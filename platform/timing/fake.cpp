#include "platform/timing/fake.h"

#include <atomic>
#include <iterator>
#include <utility>

namespace timing {

namespace {

// a + b for b >= 0, stopping at the largest duration.
Duration addClamped(Duration a, Duration b) {
  if (b > Duration::max() - a) return Duration::max();
  return a + b;
}

}  // namespace

struct FakeClock::timerEntry {
  std::atomic<bool> claimed{false};  // set by the one who runs or stops it
  std::function<void()> fn;
};

class FakeClock::fakeTimer : public Timer {
 public:
  explicit fakeTimer(std::shared_ptr<timerEntry> e) : e_(std::move(e)) {}
  ~fakeTimer() override { Stop(); }
  // The entry stays in the clock until its time comes or the clock goes, so
  // a timer may outlive its clock.
  bool Stop() override {
    if (e_->claimed.exchange(true)) return false;
    e_->fn = nullptr;
    return true;
  }

 private:
  std::shared_ptr<timerEntry> e_;
};

FakeClock::FakeClock(std::chrono::system_clock::time_point start) : start_(start) {}

FakeClock::~FakeClock() = default;

std::chrono::system_clock::time_point FakeClock::Now() const {
  std::lock_guard lk(mu_);
  return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}

std::chrono::steady_clock::time_point FakeClock::Monotonic() const {
  std::lock_guard lk(mu_);
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed_));
}

errors::Error FakeClock::Sleep(const context::Context& ctx, Duration d) {
  if (d <= Duration::zero()) return ctx.Err();
  // Registered before the lock: on a context that already ended it runs at once.
  context::Registration wake = ctx.OnCancel([this] {
    std::lock_guard lk(mu_);
    cv_.notify_all();
  });
  std::unique_lock lk(mu_);
  const Duration until = addClamped(elapsed_, d);
  auto mine = sleepers_.insert(until);
  cv_.notify_all();
  // Done is read under mu_ and the callback notifies under mu_: no lost wake-up.
  while (elapsed_ < until && !ctx.Done()) cv_.wait(lk);
  sleepers_.erase(mine);
  lk.unlock();
  return ctx.Err();
}

std::unique_ptr<Timer> FakeClock::AfterFunc(Duration d, std::function<void()> fn) {
  auto e = std::make_shared<timerEntry>();
  e->fn = std::move(fn);
  {
    std::lock_guard lk(mu_);
    Duration when = addClamped(elapsed_, std::max(d, Duration::zero()));
    timers_.emplace(std::pair(when, next_++), e);
    cv_.notify_all();
  }
  return std::make_unique<fakeTimer>(std::move(e));
}

bool FakeClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          std::chrono::steady_clock::time_point deadline, const std::function<bool()>& pred) {
  waiter w{lock.mutex(), &cv, std::chrono::duration_cast<Duration>(deadline.time_since_epoch())};
  {
    std::lock_guard lk(mu_);
    waits_.insert(&w);
    cv_.notify_all();
  }
  // The caller's mutex is held from each look at the time until cv.wait
  // releases it, and Advance notifies while holding that mutex: a wake-up
  // cannot fall in between.
  for (;;) {
    if (pred()) break;
    {
      std::lock_guard lk(mu_);
      if (elapsed_ >= w.deadline) break;
    }
    cv.wait(lock);
  }
  // Advance may still be on its way to notify us; it needs our mutex, so let
  // it through before w goes away.
  for (;;) {
    {
      std::lock_guard lk(mu_);
      if (w.inflight == 0) {
        waits_.erase(&w);
        break;
      }
    }
    cv.wait(lock);
  }
  return pred();
}

void FakeClock::Advance(Duration d) {
  std::unique_lock lk(mu_);
  if (d <= Duration::zero()) return;
  const Duration target = addClamped(elapsed_, d);
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto node = timers_.extract(timers_.begin());
    std::shared_ptr<timerEntry> e = std::move(node.mapped());
    if (e->claimed.exchange(true)) continue;  // stopped
    if (node.key().first > elapsed_) elapsed_ = node.key().first;
    std::function<void()> fn = std::move(e->fn);
    wakeDue(lk);
    lk.unlock();
    fn();
    fn = nullptr;  // its captures go before the lock is taken again
    lk.lock();
  }
  if (target > elapsed_) elapsed_ = target;
  wakeDue(lk);
}

void FakeClock::wakeDue(std::unique_lock<std::mutex>& lk) {
  cv_.notify_all();
  std::vector<waiter*> due;
  for (waiter* w : waits_) {
    if (w->deadline <= elapsed_) {
      ++w->inflight;
      due.push_back(w);
    }
  }
  if (due.empty()) return;
  lk.unlock();
  for (waiter* w : due) {
    // While we hold its mutex the waiter cannot leave, so w, its mutex and
    // its condition variable stay valid until we let go.
    std::lock_guard theirs(*w->mu);
    std::condition_variable* cv = w->cv;
    {
      std::lock_guard ours(mu_);
      --w->inflight;
    }
    cv->notify_all();
  }
  lk.lock();
}

size_t FakeClock::waitersLocked() const {
  size_t n = static_cast<size_t>(std::distance(sleepers_.upper_bound(elapsed_), sleepers_.end()));
  for (const waiter* w : waits_) {
    if (w->deadline > elapsed_) ++n;
  }
  for (const auto& [key, e] : timers_) {
    if (!e->claimed.load()) ++n;
  }
  return n;
}

size_t FakeClock::Waiters() const {
  std::lock_guard lk(mu_);
  return waitersLocked();
}

void FakeClock::BlockUntilWaiters(size_t n) {
  BlockUntilWaitersOr(n, [] { return false; });
}

void FakeClock::BlockUntilWaitersOr(size_t n, const std::function<bool()>& stop) {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return waitersLocked() >= n || stop(); });
}

void FakeClock::Wake() {
  std::lock_guard lk(mu_);
  cv_.notify_all();
}

}  // namespace timing
