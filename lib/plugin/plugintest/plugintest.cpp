/*
 * Plays the broker's control channel in memory: Push feeds Recv, and Send records what Sent and
 * WaitSent read. One mutex guards both queues and closed_, and one condition variable serves every
 * wait, so each change wakes all waiters to recheck. Close is final and ends every wait.
 */
#include "lib/plugin/plugintest/plugintest.h"

namespace plugintest {

void Streamer::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

errors::Result<plugin::ConnInfo> Streamer::Recv() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return closed_ || !in_.empty(); });
  // Closing wins over queued messages: whatever is left in in_ is not delivered.
  if (closed_) return errors::New("broker closed");
  plugin::ConnInfo m = in_.front();
  in_.pop_front();
  cv_.notify_all();
  return m;
}

errors::Error Streamer::Send(const plugin::ConnInfo& info) {
  std::lock_guard<std::mutex> lock(mu_);
  sent_.push_back(info);
  cv_.notify_all();
  return nullptr;
}

void Streamer::Push(const plugin::ConnInfo& m) {
  std::unique_lock<std::mutex> lock(mu_);
  in_.push_back(m);
  cv_.notify_all();
  // Recv empties the queue before the broker acts on the message, so a return doesn't mean it was
  // handled; after Close it may not even have been taken.
  cv_.wait(lock, [&] { return closed_ || in_.empty(); });
}

void Streamer::Announce(uint32_t id, const std::string& network, const std::string& address) {
  plugin::ConnInfo m;
  m.set_service_id(id);
  m.set_network(network);
  m.set_address(address);
  Push(m);
}

std::vector<plugin::ConnInfo> Streamer::Sent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

void Streamer::WaitSent(size_t n) const {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return closed_ || sent_.size() >= n; });
}

}  // namespace plugintest
