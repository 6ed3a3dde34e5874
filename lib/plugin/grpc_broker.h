// The connection broker: the plugin reaches gRPC servers the host runs,
// each named by a broker id, through the host's announcements on the
// StartStream control channel.
#pragma once

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "lib/plugin/callstream.h"
#include "lib/plugin/internal/grpcmux/bridge.h"
#include "lib/plugin/internal/plugin/services.h"
#include "lib/plugin/listener.h"
#include "lib/plugin/muxer.h"
#include "lib/plugin/tls.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/timing/timing.h"

namespace plugin {

// How long a dial waits for the host's connection information, and how long
// an announcement no dial takes is kept.
inline constexpr auto kBrokerWait = std::chrono::seconds(5);

// A change to the arguments of a dialled connection.
using DialOption = std::function<void(grpc::ChannelArguments&)>;

// The control channel as the broker uses it.
class streamer {
 public:
  virtual ~streamer() = default;
  virtual void Close() = 0;
  virtual errors::Result<ConnInfo> Recv() = 0;
  virtual errors::Error Send(const ConnInfo& info) = 0;
  // Send that gives up when ctx ends before the message is taken.
  virtual errors::Error SendContext(const ConnInfo& info, const context::Context& ctx) {
    (void)ctx;
    return Send(info);
  }
};

// The server of the control channel: it hands the host's messages to the
// broker and the broker's messages to the host, one at a time.
class gRPCBrokerServer : public GRPCBrokerServer, public streamer {
 public:
  grpc::ServerBidiReactor<ConnInfo, ConnInfo>* StartStream(grpc::CallbackServerContext* ctx) override;

  // Waits until the stream's sender has sent the message; "broker closed"
  // once the channel is closed.
  errors::Error Send(const ConnInfo& info) override;
  // The same, giving up with ctx's error when ctx ends before the sender
  // has taken the message.
  errors::Error SendContext(const ConnInfo& info, const context::Context& ctx) override;
  // The next message of the host; "broker closed" once the channel is closed.
  errors::Result<ConnInfo> Recv() override;
  // Closes the channel for good.
  void Close() override;

 private:
  struct sendReq {
    ConnInfo info;
    bool taken = false;
    bool answered = false;
    errors::Error err;
  };

  // One StartStream call: passes messages both ways until the call or the
  // channel ends.
  grpc::Status serve(CallReaderWriter<ConnInfo, ConnInfo>& stream);

  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
  // The message the receive loop offers; it waits until Recv takes it.
  std::optional<ConnInfo> incoming_;
  // Send requests waiting for the sender.
  std::deque<sendReq*> sends_;
};

// The broker of the plugin connection.
struct brokerTestPeer;

class GRPCBroker {
 public:
  // Every wait of the broker lasts wait (kBrokerWait unless a test host
  // shortens it) on clock, which must outlive the broker.
  GRPCBroker(std::shared_ptr<streamer> s, std::optional<TLSConfig> tls, UnixSocketConfig cfg,
             std::shared_ptr<GRPCMuxer> muxer, timing::Clock& clock = timing::SystemClock(),
             timing::Duration wait = kBrokerWait);
  ~GRPCBroker();
  GRPCBroker(const GRPCBroker&) = delete;
  GRPCBroker& operator=(const GRPCBroker&) = delete;

  // The receive loop; returns once the control channel fails or is closed.
  void Run();

  // A client connection to the host's server with this id. The connection
  // is made lazily: errors of connecting show on the calls made on it.
  errors::Result<std::shared_ptr<grpc::Channel>> Dial(uint32_t id);
  // The same with dial options of the caller's, applied last.
  errors::Result<std::shared_ptr<grpc::Channel>> DialWithOptions(uint32_t id, const std::vector<DialOption>& opts);

  // Closes the control channel; Run ends. Always returns no error.
  errors::Error Close();
  // Removes the sockets and the directory of multiplexed dials from the
  // disk, ending the dials that wait, for a process that ends without
  // closing the broker.
  void RemoveFiles();

  // The next id for a server of the plugin's own (the first is 1).
  uint32_t NextId() { return ++nextId_; }

 private:
  friend struct brokerTestPeer;
  // One announcement slot per id: holds at most one message.
  struct pending {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<ConnInfo> msg;
    std::atomic<bool> done{false};  // a dial took the message
  };
  struct timer {
    uint32_t id;
    std::shared_ptr<pending> entry;
    std::chrono::steady_clock::time_point deadline;
  };

  std::shared_ptr<pending> getClientStream(uint32_t id);
  std::shared_ptr<pending> getServerStream(uint32_t id);
  void markDone(const std::shared_ptr<pending>& entry);
  // Forgets an announcement once a dial took it or the wait passed.
  void timeoutWait(uint32_t id, std::shared_ptr<pending> entry);
  void forgetLoop();

  // Multiplexed dials: a knock on the control channel for the id, then a
  // new stream of the plugin connection, under dialMutex_ as one step.
  errors::Error knock(const context::Context& ctx, uint32_t id);
  // locked, when given, is called once dialMutex_ is held.
  errors::Result<std::shared_ptr<streammux::Conn>> muxDial(const context::Context& ctx, uint32_t id,
                                                            const std::function<void()>& locked = nullptr);
  errors::Result<std::shared_ptr<grpc::Channel>> dialMux(uint32_t id, const std::vector<DialOption>& opts);

  std::atomic<uint32_t> nextId_{0};
  std::shared_ptr<streamer> streamer_;
  std::optional<TLSConfig> tls_;
  UnixSocketConfig unixSocketCfg_;
  std::shared_ptr<GRPCMuxer> muxer_;
  timing::Clock& clock_;
  const timing::Duration wait_;

  std::mutex mu_;  // guards the maps and the timers
  std::condition_variable timerCv_;
  std::map<uint32_t, std::shared_ptr<pending>> clientStreams_;
  std::map<uint32_t, std::shared_ptr<pending>> serverStreams_;
  std::vector<timer> timers_;
  bool timersChanged_ = false;  // the forget loop has news to look at
  bool stopping_ = false;
  std::thread forgetter_;
  std::once_flag closed_;

  std::mutex dialMutex_;  // one multiplexed knock-and-open at a time
  // The sockets through which gRPC channels reach multiplexed dials; made
  // on the first one.
  std::mutex bridgeMu_;
  std::unique_ptr<grpcmux::DialBridge> bridge_;
};

// The target of a brokered address for the gRPC client ("unix:<path>", or
// an IP address and port for "tcp").
errors::Result<std::string> brokerTarget(const std::string& network, const std::string& address);

// The client connection of one dial: TLS with the configuration when given,
// else insecure; message size limits lifted; its own connection (no
// connection sharing with other dials); then the caller's arguments.
// A multiplexed dial hands its own target here.
errors::Result<std::shared_ptr<grpc::Channel>> dialGRPCConn(const TLSConfig* tls, const std::string& target,
                                                            const std::vector<DialOption>& opts);

}  // namespace plugin
