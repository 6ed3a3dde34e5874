// The context of a gRPC call being served.
//
// The synchronous gRPC server offers no notification when a call ends early;
// a call only tells whether it has been cancelled. A CallWatcher therefore
// looks at its registered calls every few milliseconds and ends the context
// of each one that the client cancelled, whose deadline passed or that the
// server's shutdown cut off. The context also ends when the handler drops
// its CallWatch, so it is done once the call is over, whatever ended it.
#pragma once

#include <grpcpp/grpcpp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/context/context.h"

namespace plugin {

class CallWatcher;

// Held by the handler for the length of the call.
class CallWatch {
 public:
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;
  ~CallWatch();

  // Done when the call has ended or been cancelled.
  const context::Context& Context() const { return ctx_; }

 private:
  friend class CallWatcher;
  CallWatch(std::shared_ptr<CallWatcher> watcher, uint64_t id, context::Context ctx, context::CancelFunc cancel)
      : watcher_(std::move(watcher)), id_(id), ctx_(std::move(ctx)), cancel_(std::move(cancel)) {}

  std::shared_ptr<CallWatcher> watcher_;
  uint64_t id_;
  context::Context ctx_;
  context::CancelFunc cancel_;
};

class CallWatcher : public std::enable_shared_from_this<CallWatcher> {
 public:
  static std::shared_ptr<CallWatcher> New();
  ~CallWatcher();

  // Starts following the call; the returned watch ends it when dropped.
  std::unique_ptr<CallWatch> Watch(grpc::ServerContext* call);

 private:
  friend class CallWatch;
  struct entry {
    grpc::ServerContext* call;
    context::CancelFunc cancel;
  };
  CallWatcher() = default;
  void forget(uint64_t id);
  void loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::unordered_map<uint64_t, entry> calls_;
  uint64_t next_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace plugin
