#include "lib/plugin/callstream.h"

namespace plugin {

callState::callState() {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  ctx_ = std::move(ctx);
  cancel_ = std::move(cancel);
}

void callState::Start(std::function<void()> run) { body_ = std::thread(std::move(run)); }

bool callState::run(op& o, const std::function<void()>& start) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return cancelled_ || !o.inFlight; });
  if (cancelled_) return false;
  o.inFlight = true;
  o.ok = false;
  // Only this thread touches the message while the operation is in flight
  // and not yet started; the completion takes the lock.
  lock.unlock();
  start();
  lock.lock();
  cv_.wait(lock, [&] { return cancelled_ || !o.inFlight; });
  return !o.inFlight && o.ok;
}

bool callState::Write(const std::function<void()>& start) { return run(write_, start); }
bool callState::Read(const std::function<void()>& start) { return run(read_, start); }

void callState::done(op& o, bool ok) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    o.inFlight = false;
    o.ok = ok;
  }
  cv_.notify_all();
}

void callState::Wrote(bool ok) { done(write_, ok); }
void callState::ReadDone(bool ok) { done(read_, ok); }

void callState::Cancelled() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    cancelled_ = true;
  }
  cv_.notify_all();
  cancel_();  // outside the lock: the context's callbacks take locks of their own
}

void callState::Finishing() {
  {
    // A cancelled call fails its write at once; the message stays with the
    // reactor until then.
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return !write_.inFlight; });
  }
  cancel_();
}

void callState::Join() {
  if (body_.get_id() == std::this_thread::get_id()) {
    body_.detach();  // finishing the call ran OnDone on the body's thread, which ends right after
  } else {
    body_.join();
  }
}

}  // namespace plugin
