#include "platform/timing/timing.h"

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <utility>

namespace timing {

namespace {

using Steady = std::chrono::steady_clock;

// now + d without overflowing for very long durations.
Steady::time_point after(Duration d) {
  Steady::time_point now = Steady::now();
  if (d <= Duration::zero()) return now;
  if (d >= Steady::time_point::max() - now) return Steady::time_point::max();
  return now + std::chrono::duration_cast<Steady::duration>(d);
}

// Runs the callbacks of AfterFunc. One thread, started with the first timer,
// waits for the earliest pending entry and starts each due callback on a
// thread of its own. The scheduler is never destroyed and its thread never
// joined, so a timer may be stopped while the process exits.
class scheduler {
 public:
  static scheduler& Get() {
    static scheduler* const s = new scheduler();
    return *s;
  }

  // One entry; the Timer handle and the map share it.
  struct entry {
    std::atomic<bool> claimed{false};  // set by the one who runs or stops it
    std::function<void()> fn;
    std::pair<Steady::time_point, uint64_t> key;
  };

  std::shared_ptr<entry> Add(Duration d, std::function<void()> fn) {
    auto e = std::make_shared<entry>();
    e->fn = std::move(fn);
    std::lock_guard lk(mu_);
    e->key = {after(d), next_++};
    auto it = entries_.emplace(e->key, e).first;
    if (!started_) {
      std::thread([this] { run(); }).detach();
      started_ = true;
    }
    if (it == entries_.begin()) cv_.notify_one();
    return e;
  }

  bool Stop(const std::shared_ptr<entry>& e) {
    if (e->claimed.exchange(true)) return false;
    std::function<void()> drop;
    {
      std::lock_guard lk(mu_);
      entries_.erase(e->key);
      drop = std::move(e->fn);
    }
    return true;  // drop's captures go here, outside the lock
  }

 private:
  scheduler() = default;

  void run() {
    std::unique_lock lk(mu_);
    for (;;) {
      if (entries_.empty()) {
        cv_.wait(lk);
        continue;
      }
      Steady::time_point first = entries_.begin()->first.first;
      if (Steady::now() < first) {
        cv_.wait_until(lk, first);
        continue;
      }
      std::shared_ptr<entry> e = std::move(entries_.begin()->second);
      entries_.erase(entries_.begin());
      if (e->claimed.exchange(true)) continue;
      std::thread([fn = std::move(e->fn)] { fn(); }).detach();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<Steady::time_point, uint64_t>, std::shared_ptr<entry>> entries_;
  uint64_t next_ = 1;
  bool started_ = false;
};

class systemTimer : public Timer {
 public:
  explicit systemTimer(std::shared_ptr<scheduler::entry> e) : e_(std::move(e)) {}
  ~systemTimer() override { Stop(); }
  bool Stop() override { return scheduler::Get().Stop(e_); }

 private:
  std::shared_ptr<scheduler::entry> e_;
};

class systemClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
  Steady::time_point Monotonic() const override { return Steady::now(); }

  errors::Error Sleep(const context::Context& ctx, Duration d) override {
    if (d > Duration::zero()) ctx.WaitUntil(after(d));
    return ctx.Err();
  }

  std::unique_ptr<Timer> AfterFunc(Duration d, std::function<void()> fn) override {
    return std::make_unique<systemTimer>(scheduler::Get().Add(d, std::move(fn)));
  }

  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Steady::time_point deadline,
                 const std::function<bool()>& pred) override {
    return cv.wait_until(lock, deadline, pred);
  }
};

class systemRandom : public Random {
 public:
  systemRandom() {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    gen_.seed(seq);
  }
  uint64_t Uint64() override {
    std::lock_guard lk(mu_);
    return gen_();
  }

 private:
  std::mutex mu_;
  std::mt19937_64 gen_;
};

}  // namespace

Clock& SystemClock() {
  static systemClock* const c = new systemClock();
  return *c;
}

double Random::Float64() { return static_cast<double>(Uint64() >> 11) * 0x1.0p-53; }

Random& SystemRandom() {
  static systemRandom* const r = new systemRandom();
  return *r;
}

uint64_t FakeRandom::Uint64() {
  std::lock_guard lk(mu_);
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace timing
