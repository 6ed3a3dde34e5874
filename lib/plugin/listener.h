// The socket the plugin serves on, and the connections it accepts.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/errors/errors.h"
#include "platform/timing/timing.h"

namespace plugin {

// One accepted connection: a connected stream socket, owned by the value
// until release() hands it on. Whatever accepts connections for the gRPC
// server (the socket listener, later the stream multiplexer through a socket
// pair per stream) yields these.
class Conn {
 public:
  Conn() = default;
  explicit Conn(int fd) : fd_(fd) {}
  ~Conn();
  Conn(Conn&& other) noexcept : fd_(other.release()) {}
  Conn& operator=(Conn&& other) noexcept;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  int fd() const { return fd_; }
  // Gives up ownership of the descriptor.
  int release();

 private:
  int fd_ = -1;
};

// A source of connections for the gRPC server.
class Listener {
 public:
  virtual ~Listener() = default;
  // Blocks until the next connection. Once the listener is closed (or fails
  // for good) it keeps failing.
  virtual errors::Result<Conn> Accept() = 0;
  // Stops accepting; a blocked Accept returns with an error.
  virtual errors::Error Close() = 0;
  // The network ("unix") and the address text (the socket path).
  virtual std::string Network() const = 0;
  virtual std::string Address() const = 0;
};

// The socket settings of the plugin side.
struct UnixSocketConfig {
  // Group (name or numeric id) given read and write access to the socket.
  std::string Group;
  // Where the host side makes its sockets; empty on the plugin side.
  std::string TempDir;
  // Directory the socket is made in; empty means the default temporary directory.
  std::string socketDir;
  // The default temporary directory (TMPDIR), also where the broker makes
  // its private sockets; empty means /tmp.
  std::string TmpDir;
};

// PLUGIN_UNIX_SOCKET_GROUP, PLUGIN_UNIX_SOCKET_DIR and TMPDIR.
UnixSocketConfig unixSocketConfigFromEnv();

// A listener on a new Unix domain socket named "plugin<random number>" in
// the configured directory. With a group, the socket gets that group and
// mode 0660; without one, mode 0600 (only the owner: the host runs as the
// same user). Closing the listener removes the socket file. An accept that
// fails for want of descriptors or memory is tried again after a pause on
// clock (5 ms, doubling up to 1 s), which Close cuts short.
errors::Result<std::unique_ptr<Listener>> serverListener_unix(const UnixSocketConfig& cfg,
                                                              timing::Clock& clock = timing::SystemClock());

// Gives the file the group (a decimal id, else a group name) and the mode.
errors::Error setGroupWritable(const std::string& path, const std::string& group, unsigned mode);

}  // namespace plugin
