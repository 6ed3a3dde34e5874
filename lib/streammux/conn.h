// The byte connection a session runs over, and its addresses.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace streammux {

// A network address.
class Addr {
 public:
  virtual ~Addr() = default;
  virtual std::string Network() const = 0;
  virtual std::string String() const = 0;
};

// The address a session reports when its connection reports none:
// network "streammux", text "streammux:" and Addr ("local" or "remote").
class streammuxAddr : public Addr {
 public:
  explicit streammuxAddr(std::string addr) : Addr(std::move(addr)) {}
  std::string Network() const override { return "streammux"; }
  std::string String() const override { return "streammux:" + Addr; }

  std::string Addr;
};

// A Unix domain socket address.
class UnixAddr : public Addr {
 public:
  explicit UnixAddr(std::string path) : path_(std::move(path)) {}
  std::string Network() const override { return "unix"; }
  std::string String() const override { return path_; }

 private:
  std::string path_;
};

// A reliable, ordered byte connection. Read returns 0 bytes with
// errors::ErrEOF at the end of input. Close must wake a Read or Write that
// is blocked on the connection.
class Conn : public io::Reader, public io::Writer {
 public:
  virtual errors::Error Close() = 0;
  // The connection's own addresses; null when it reports none.
  virtual std::shared_ptr<const Addr> LocalAddr() const { return nullptr; }
  virtual std::shared_ptr<const Addr> RemoteAddr() const { return nullptr; }
};

// A Conn over a stream socket descriptor (a Unix socket or one end of a
// socket pair), switched to blocking mode. It owns the descriptor: Close
// shuts the socket down in both
// directions, which wakes blocked readers and writers, and the destructor
// releases the descriptor.
class FdConn : public Conn {
 public:
  explicit FdConn(int fd);
  ~FdConn() override;
  FdConn(const FdConn&) = delete;
  FdConn& operator=(const FdConn&) = delete;

  io::ReadResult Read(char* buf, size_t len) override;
  // Writes everything unless the socket fails; never raises SIGPIPE.
  io::WriteResult Write(std::string_view data) override;
  // The first call shuts the socket down; later calls give errors::ErrClosed.
  errors::Error Close() override;
  // Unix socket paths (empty for an unnamed socket); null for other families.
  std::shared_ptr<const Addr> LocalAddr() const override { return local_; }
  std::shared_ptr<const Addr> RemoteAddr() const override { return remote_; }

  int fd() const { return fd_; }

 private:
  int fd_;
  std::shared_ptr<const Addr> local_;
  std::shared_ptr<const Addr> remote_;
  std::atomic<bool> closed_{false};
};

// A 4096-byte read buffer over a Conn; large reads bypass it.
class bufReader {
 public:
  static constexpr size_t bufSize = 4096;
  explicit bufReader(Conn& c) : c_(c), buf_(new char[bufSize]) {}

  io::ReadResult Read(char* p, size_t n);
  // Reads exactly n bytes: ErrEOF when the input ended before the first,
  // ErrUnexpectedEOF when it ended later.
  errors::Error ReadFull(char* p, size_t n);
  // Reads n bytes or up to the end of input; the end is no error.
  io::ReadResult ReadUpTo(char* p, size_t n);
  // Reads and drops n bytes; ErrEOF when the input ended first.
  errors::Error Discard(size_t n);

 private:
  Conn& c_;
  std::unique_ptr<char[]> buf_;
  size_t r_ = 0;
  size_t w_ = 0;
};

}  // namespace streammux
