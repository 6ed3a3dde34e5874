// Bridges between multiplexer streams and socket descriptors, for a gRPC
// runtime that only speaks to sockets.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/streammux/conn.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/timing/timing.h"

namespace grpcmux {

// The socket-to-stream direction of a bridge, as the end of the process
// waits for it.
class Outbound {
 public:
  virtual ~Outbound() = default;
  // Waits, until deadline on clock at most, for every byte written to the
  // bridge's socket before the call to have gone out on its stream (a
  // stream write returns once the session has sent it), or for the
  // direction to end; true when nothing is left.
  virtual bool Drain(timing::Clock& clock, std::chrono::steady_clock::time_point deadline) = 0;
};

// Copies bytes both ways between conn and the stream socket fd (taking
// ownership of fd) on two threads of their own. The end of input on fd
// half-closes conn; the end of conn's input shuts fd down for writing; a
// failure on either side (a reset, the session's end) shuts fd down
// completely. fd is closed once both directions have ended and the
// returned Outbound is gone.
std::shared_ptr<Outbound> Pump(std::shared_ptr<streammux::Conn> conn, int fd);

// A socket pair whose one end is pumped to conn; returns the other end
// (owned by the caller), or the error of making the pair. With outbound,
// the pump's socket-to-stream direction is stored there.
errors::Result<int> Bridge(std::shared_ptr<streammux::Conn> conn, std::shared_ptr<Outbound>* outbound = nullptr);

// Gives gRPC client channels a socket target whose every connection is
// carried by a connection from a dial function (a stream of the session).
// The sockets lie in a private directory (mode 0700), and a connection is
// served only when its peer is this process.
class DialBridge {
 public:
  // Opens the connection for one connection attempt of the channel; the
  // context ends when the attempt is abandoned or the bridge closes.
  using DialFunc = std::function<errors::Result<std::shared_ptr<streammux::Conn>>(const context::Context&)>;

  // How long one connection attempt may wait for its dial.
  static constexpr auto attemptTimeout = std::chrono::seconds(20);

  // A served socket: its gRPC target ("unix:<path>"), and the handle that
  // keeps it; when the last copy of the handle goes, the socket goes.
  struct Target {
    std::string target;
    std::shared_ptr<void> handle;
  };

  // Makes the private directory in tmpDir (empty: /tmp).
  static errors::Result<std::unique_ptr<DialBridge>> New(const std::string& tmpDir);
  ~DialBridge();
  DialBridge(const DialBridge&) = delete;
  DialBridge& operator=(const DialBridge&) = delete;

  // A new socket served with dial.
  errors::Result<Target> Serve(DialFunc dial);
  // Stops serving: ends waiting dials, removes the sockets and the directory.
  void Close();

  struct listener;

 private:
  explicit DialBridge(std::string dir);

  std::string dir_;
  context::Context ctx_;
  context::CancelFunc cancel_;
  std::mutex mu_;
  bool closed_ = false;
  int next_ = 0;
  std::vector<std::weak_ptr<listener>> listeners_;
};

}  // namespace grpcmux
