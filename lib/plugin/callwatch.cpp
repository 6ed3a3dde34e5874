/*
 * Ends a context when its gRPC call is cancelled, which it finds out by polling. Watch enters the
 * call under a new id and starts the one polling thread on first use; the thread sleeps while no
 * call is entered. The mutex guards the table, and destroying a CallWatch removes its entry.
 */
#include "lib/plugin/callwatch.h"

#include <chrono>
#include <vector>

namespace plugin {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
}

CallWatch::~CallWatch() {
  // The loop polls under the same lock, so once forget returns it can't touch this call's
  // ServerContext again.
  watcher_->forget(id_);
  cancel_();
}

std::shared_ptr<CallWatcher> CallWatcher::New() { return std::shared_ptr<CallWatcher>(new CallWatcher()); }

CallWatcher::~CallWatcher() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<CallWatch> CallWatcher::Watch(grpc::ServerContext* call) {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(mu_);
    id = ++next_;
    calls_.emplace(id, entry{call, cancel});
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }
  cv_.notify_all();
  return std::unique_ptr<CallWatch>(new CallWatch(shared_from_this(), id, std::move(ctx), std::move(cancel)));
}

void CallWatcher::forget(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.erase(id);
}

void CallWatcher::loop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    if (calls_.empty()) {
      cv_.wait(lock, [this] { return stop_ || !calls_.empty(); });
      continue;
    }
    std::vector<context::CancelFunc> ended;
    for (auto it = calls_.begin(); it != calls_.end();) {
      if (it->second.call->IsCancelled()) {
        ended.push_back(std::move(it->second.cancel));
        it = calls_.erase(it);
      } else {
        ++it;
      }
    }
    if (!ended.empty()) {
      // Cancel callbacks may take locks of their own: run them unlocked.
      lock.unlock();
      for (auto& cancel : ended) cancel();
      lock.lock();
      // The table and the stop flag may have changed while unlocked, so look again before
      // sleeping.
      continue;
    }
    cv_.wait_for(lock, kPollInterval, [this] { return stop_; });
  }
}

}  // namespace plugin
