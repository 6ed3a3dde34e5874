// Test support for the plugin library: the host's side of the broker's
// control channel, scripted by a test.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "lib/plugin/grpc_broker.h"

namespace plugintest {

// A control channel whose incoming messages the test pushes and whose
// outgoing messages it reads back.
class Streamer : public plugin::streamer {
 public:
  void Close() override;
  errors::Result<plugin::ConnInfo> Recv() override;
  errors::Error Send(const plugin::ConnInfo& info) override;

  // Hands a message to the broker and waits until its loop has taken it.
  void Push(const plugin::ConnInfo& m);
  // An announcement of a brokered server.
  void Announce(uint32_t id, const std::string& network, const std::string& address);
  std::vector<plugin::ConnInfo> Sent() const;
  // Blocks until the broker has sent n messages in all, or the channel is closed.
  void WaitSent(size_t n) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::deque<plugin::ConnInfo> in_;
  std::vector<plugin::ConnInfo> sent_;
  bool closed_ = false;
};

}  // namespace plugintest
