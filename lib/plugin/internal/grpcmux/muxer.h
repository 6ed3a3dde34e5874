// The gRPC server muxer: the plugin accepts the host's one connection and
// runs a multiplexer session over it as the server side. The streams the
// host opens become the gRPC server's connections; the broker dials the
// host's servers as new streams.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/plugin/internal/grpcmux/bridge.h"
#include "lib/qvlog/logger.h"
#include "lib/streammux/session.h"
#include "lib/streammux/stream.h"
#include "platform/timing/timing.h"
#include "platform/errors/errors.h"

namespace grpcmux {

// The multiplexer as the broker holds it. A broker without multiplexing
// holds none: a null muxer counts as not enabled (see Enabled).
class GRPCMuxer {
 public:
  virtual ~GRPCMuxer() = default;
  virtual errors::Error Close() = 0;
  // A new stream to the host, as a connection.
  virtual errors::Result<std::shared_ptr<streammux::Conn>> Dial() = 0;
  virtual bool Enabled() const = 0;
  // Waits, until deadline on clock at most, for what the gRPC server has
  // written to its connections to have gone out to the host; true when it
  // has. Before the process ends.
  virtual bool Drain(timing::Clock& clock, std::chrono::steady_clock::time_point deadline) {
    (void)clock;
    (void)deadline;
    return true;
  }
};

// True for a present muxer.
inline bool Enabled(const GRPCMuxer* m) { return m != nullptr && m->Enabled(); }

// The socket listener the muxer takes its one connection from.
class SocketListener {
 public:
  virtual ~SocketListener() = default;
  // The next accepted connection, owned by the caller.
  virtual errors::Result<std::shared_ptr<streammux::Conn>> AcceptConn() = 0;
  // Stops accepting and removes the socket.
  virtual errors::Error Close() = 0;
  virtual std::string Network() const = 0;
  virtual std::string Address() const = 0;
};

// How long a session step waits for the set-up.
inline constexpr auto sessionWait = std::chrono::seconds(5);

class GRPCServerMuxer : public GRPCMuxer {
 public:
  // Starts the set-up task and returns at once. A session step waits for
  // the set-up for wait (sessionWait unless a test host shortens it) on
  // clock, which must outlive the muxer.
  GRPCServerMuxer(qvlog::LoggerPtr logger, std::shared_ptr<SocketListener> ln,
                  timing::Clock& clock = timing::SystemClock(), timing::Duration wait = sessionWait);
  ~GRPCServerMuxer() override;
  GRPCServerMuxer(const GRPCServerMuxer&) = delete;
  GRPCServerMuxer& operator=(const GRPCServerMuxer&) = delete;

  // As the gRPC server's listener: the next stream the host opens, bridged
  // to a socket; returns the gRPC server's end (owned by the caller).
  errors::Result<int> Accept();
  // The next stream the host opens.
  errors::Result<std::shared_ptr<streammux::Stream>> AcceptStream();
  std::string Network() const { return addr_->Network(); }
  std::string Address() const { return addr_->Address(); }

  // Closes the session and the socket listener (so the socket file goes).
  errors::Error Close() override;
  errors::Result<std::shared_ptr<streammux::Conn>> Dial() override;
  bool Enabled() const override { return true; }
  // Every connection Accept bridged.
  bool Drain(timing::Clock& clock, std::chrono::steady_clock::time_point deadline) override;

 private:
  void acceptSession();
  errors::Result<std::shared_ptr<streammux::Session>> session();

  std::shared_ptr<SocketListener> addr_;
  qvlog::LoggerPtr logger_;
  timing::Clock& clock_;
  const timing::Duration wait_;

  // The set-up's outcome: an error for the first caller, then the session.
  std::mutex mu_;
  std::condition_variable cv_;
  bool setupDone_ = false;
  std::optional<errors::Error> sessionErr_;
  std::shared_ptr<streammux::Session> sess_;
  std::vector<std::weak_ptr<Outbound>> outbound_;  // of the connections Accept bridged

  std::thread setup_;
};

// The configuration of the plugin connection's session: the defaults, with
// the sub-logger "streammux" of logger as a standard logger that takes each
// line's level from its tag.
std::shared_ptr<streammux::Config> sessionConfig(const qvlog::LoggerPtr& logger);

}  // namespace grpcmux
