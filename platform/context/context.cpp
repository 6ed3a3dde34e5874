#include "platform/context/context.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace context {
namespace {

// The errors this package hands out live on the heap for good: the timer
// thread, and destructors of static contexts, may still use them after the
// exported globals below have been destroyed at exit.
const errors::Error& CanceledErr() {
  static const errors::Error* const err = new errors::Error(errors::New("context canceled"));
  return *err;
}

const errors::Error& DeadlineErr() {
  static const errors::Error* const err = new errors::Error(errors::New("context deadline exceeded"));
  return *err;
}

// t + d, clamped to the range of the clock.
Clock::time_point AddClamped(Clock::time_point t, Clock::duration d) {
  if (d > Clock::duration::zero() && t > Clock::time_point::max() - d) return Clock::time_point::max();
  if (d < Clock::duration::zero() && t < Clock::time_point::min() - d) return Clock::time_point::min();
  return t + d;
}

}  // namespace

const errors::Error Canceled = CanceledErr();
const errors::Error DeadlineExceeded = DeadlineErr();

namespace internal {

struct TimerKey {
  Clock::time_point when;
  uint64_t id;
};

// The shared state of one cancellable context.
struct CancelState {
  CancelState(std::shared_ptr<CancelState> parent, std::optional<Clock::time_point> deadline)
      : parent(std::move(parent)), deadline(deadline) {}
  ~CancelState();

  errors::Error Err() const { return done.load(std::memory_order_acquire) ? err : errors::Error(); }
  // Ends the context with e unless it already ended: wakes waiters, unlinks
  // it from its parent and the timer, then runs the callbacks.
  void Cancel(const errors::Error& e);
  // Keeps the link from the parent unless the context already ended.
  void SetLink(Registration link);
  // Remembers the timer entry unless the context already ended.
  void SetTimer(TimerKey key);

  // Fixed at creation.
  const std::shared_ptr<CancelState> parent;  // nearest cancellable ancestor
  const std::optional<Clock::time_point> deadline;  // earliest along the chain

  std::mutex mu;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  errors::Error err;  // written once, under mu, before done is set
  uint64_t next_id = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
  Registration link;              // our callback in the parent
  std::optional<TimerKey> timer;  // our entry in the timer
};

// One context in the tree. A value node shares the CancelState of the
// nearest cancellable ancestor; a cancellable node has its own.
struct Node {
  std::shared_ptr<const Node> parent;
  std::shared_ptr<CancelState> state;  // null when nothing on the chain can end
  bool has_value = false;
  const void* key = nullptr;
  std::shared_ptr<const void> value;
};

struct Access {
  static const std::shared_ptr<const Node>& NodeOf(const Context& ctx) { return ctx.node_; }
  static Context Make(std::shared_ptr<const Node> node) { return Context(std::move(node)); }

  // Adds f to the callbacks of s, or runs it at once when s already ended.
  static Registration Register(const std::shared_ptr<CancelState>& s, std::function<void()> f) {
    {
      std::lock_guard lk(s->mu);
      if (!s->done.load(std::memory_order_relaxed)) {
        uint64_t id = s->next_id++;
        s->callbacks.emplace(id, std::move(f));
        return Registration(s, id);
      }
    }
    f();
    return Registration();
  }
};

namespace {

// Fires deadlines. One thread, started with the first deadline, waits for
// the earliest pending entry. The timer is never destroyed and the thread
// never joined: it touches nothing but the timer and the contexts it holds,
// so it can keep waiting while the process exits.
class Timer {
 public:
  static Timer& Get() {
    static Timer* const timer = new Timer();
    return *timer;
  }

  TimerKey Add(Clock::time_point when, std::weak_ptr<CancelState> s) {
    std::lock_guard lk(mu_);
    TimerKey key{when, next_id_++};
    auto it = entries_.emplace(std::pair(when, key.id), std::move(s)).first;
    if (!started_) {
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    if (it == entries_.begin()) cv_.notify_one();
    return key;
  }

  void Remove(const TimerKey& key) {
    std::lock_guard lk(mu_);
    entries_.erase(std::pair(key.when, key.id));
  }

 private:
  Timer() = default;

  void Run() {
    std::unique_lock lk(mu_);
    std::vector<std::weak_ptr<CancelState>> due;
    for (;;) {
      if (entries_.empty()) {
        cv_.wait(lk);
        continue;
      }
      Clock::time_point first = entries_.begin()->first.first;
      Clock::time_point now = Clock::now();
      if (now < first) {
        cv_.wait_until(lk, first);
        continue;
      }
      while (!entries_.empty() && entries_.begin()->first.first <= now) {
        due.push_back(std::move(entries_.begin()->second));
        entries_.erase(entries_.begin());
      }
      // Cancelling runs callbacks and may free contexts, which remove their
      // own entries: do it unlocked.
      lk.unlock();
      for (auto& w : due) {
        if (auto s = w.lock()) s->Cancel(DeadlineErr());
      }
      due.clear();
      lk.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<Clock::time_point, uint64_t>, std::weak_ptr<CancelState>> entries_;
  uint64_t next_id_ = 1;
  bool started_ = false;
};

}  // namespace

CancelState::~CancelState() {
  if (timer) Timer::Get().Remove(*timer);
}

void CancelState::Cancel(const errors::Error& e) {
  std::map<uint64_t, std::function<void()>> run;
  Registration old_link;
  std::optional<TimerKey> old_timer;
  {
    std::lock_guard lk(mu);
    if (done.load(std::memory_order_relaxed)) return;
    err = e;
    done.store(true, std::memory_order_release);
    run.swap(callbacks);
    old_link = std::move(link);
    old_timer = std::exchange(timer, std::nullopt);
    cv.notify_all();
  }
  old_link.Stop();
  if (old_timer) Timer::Get().Remove(*old_timer);
  for (auto& [id, f] : run) f();
}

void CancelState::SetLink(Registration l) {
  std::lock_guard lk(mu);
  if (!done.load(std::memory_order_relaxed)) link = std::move(l);
  // Otherwise l goes when this returns: its callback already ran.
}

void CancelState::SetTimer(TimerKey key) {
  {
    std::lock_guard lk(mu);
    if (!done.load(std::memory_order_relaxed)) {
      timer = key;
      return;
    }
  }
  Timer::Get().Remove(key);
}

}  // namespace internal

using internal::Access;
using internal::CancelState;
using internal::Node;
using internal::Timer;

// ---- Registration ----

Registration::~Registration() { Stop(); }

Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

Registration& Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    Stop();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

bool Registration::Stop() {
  if (!state_) return false;
  std::shared_ptr<CancelState> s = std::move(state_);
  std::function<void()> f;  // destroyed after the lock is released
  bool found = false;
  {
    std::lock_guard lk(s->mu);
    auto it = s->callbacks.find(id_);
    if (it != s->callbacks.end()) {
      f = std::move(it->second);
      s->callbacks.erase(it);
      found = true;
    }
  }
  return found;
}

// ---- Context ----

CancelState* Context::state() const { return node_ ? node_->state.get() : nullptr; }

errors::Error Context::Err() const {
  CancelState* s = state();
  return s ? s->Err() : errors::Error();
}

bool Context::Done() const {
  CancelState* s = state();
  return s && s->done.load(std::memory_order_acquire);
}

void Context::Wait() const {
  CancelState* s = state();
  if (!s) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::unique_lock lk(s->mu);
  s->cv.wait(lk, [s] { return s->done.load(std::memory_order_relaxed); });
}

bool Context::WaitFor(Clock::duration d) const { return WaitUntil(AddClamped(Clock::now(), d)); }

bool Context::WaitUntil(Clock::time_point t) const {
  CancelState* s = state();
  if (!s) {
    std::this_thread::sleep_until(t);
    return false;
  }
  if (t == Clock::time_point::max()) {
    Wait();
    return true;
  }
  std::unique_lock lk(s->mu);
  return s->cv.wait_until(lk, t, [s] { return s->done.load(std::memory_order_relaxed); });
}

std::optional<Clock::time_point> Context::Deadline() const {
  CancelState* s = state();
  return s ? s->deadline : std::nullopt;
}

Registration Context::OnCancel(std::function<void()> f) const {
  if (!f || !node_ || !node_->state) return Registration();
  return Access::Register(node_->state, std::move(f));
}

std::shared_ptr<const void> Context::Value(const void* key) const {
  for (const Node* n = node_.get(); n; n = n->parent.get()) {
    if (n->has_value && n->key == key) return n->value;
  }
  return nullptr;
}

// ---- constructors ----

namespace {

// A cancellable child of parent, ending at own_deadline when that comes
// before every deadline up the chain.
WithCancelResult NewChild(const Context& parent, std::optional<Clock::time_point> own_deadline) {
  const std::shared_ptr<const Node>& pnode = Access::NodeOf(parent);
  std::shared_ptr<CancelState> pstate = pnode ? pnode->state : nullptr;
  std::optional<Clock::time_point> deadline = pstate ? pstate->deadline : std::nullopt;
  bool timed = own_deadline && (!deadline || *own_deadline < *deadline);
  if (timed) deadline = own_deadline;

  auto state = std::make_shared<CancelState>(pstate, deadline);
  auto node = std::make_shared<Node>();
  node->parent = pnode;
  node->state = state;

  if (pstate) {
    // The parent holds the child weakly, so a child nobody refers to any
    // more goes away and takes this callback with it.
    state->SetLink(Access::Register(pstate, [weak = std::weak_ptr<CancelState>(state)] {
      if (auto s = weak.lock()) s->Cancel(s->parent->Err());
    }));
  }
  if (own_deadline && *own_deadline <= Clock::now()) {
    // Passed already: done at once, even when the parent's earlier deadline
    // has not been served yet.
    state->Cancel(DeadlineErr());
  } else if (timed && !state->done.load(std::memory_order_acquire)) {
    state->SetTimer(Timer::Get().Add(*deadline, state));
  }
  return {Access::Make(std::move(node)), [state] { state->Cancel(CanceledErr()); }};
}

}  // namespace

WithCancelResult WithCancel(const Context& parent) { return NewChild(parent, std::nullopt); }

WithCancelResult WithDeadline(const Context& parent, Clock::time_point deadline) {
  return NewChild(parent, deadline);
}

WithCancelResult WithTimeout(const Context& parent, Clock::duration timeout) {
  return NewChild(parent, AddClamped(Clock::now(), timeout));
}

Context WithValue(const Context& parent, const void* key, std::shared_ptr<const void> value) {
  const std::shared_ptr<const Node>& pnode = Access::NodeOf(parent);
  auto node = std::make_shared<Node>();
  node->parent = pnode;
  node->state = pnode ? pnode->state : nullptr;
  node->has_value = true;
  node->key = key;
  node->value = std::move(value);
  return Access::Make(std::move(node));
}

errors::Error Sleep(const Context& ctx, Clock::duration d) {
  if (ctx.WaitFor(d)) return ctx.Err();
  return nullptr;
}

}  // namespace context
