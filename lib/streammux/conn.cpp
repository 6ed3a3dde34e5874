/*
 * Wraps a stream socket as a blocking connection and puts a small read buffer in front of a Conn.
 * FdConn repeats interrupted system calls, and its closed flag tells a deliberate shutdown from a
 * socket failure. In bufReader, ReadFull and Discard build on ReadUpTo, which repeats Read until
 * enough bytes arrive; the buffer has no lock, so it needs a single reading thread.
 */
#include "lib/streammux/conn.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "lib/streammux/const.h"

namespace streammux {

namespace {
std::shared_ptr<const Addr> unixName(int fd, bool peer);
}  // namespace

FdConn::FdConn(int fd) : fd_(fd), local_(unixName(fd, false)), remote_(unixName(fd, true)) {
  // Reads and writes wait; a descriptor accepted for a poller may come
  // non-blocking.
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

// The descriptor is released here and not in Close, so its number cannot be reused while a woken
// Read or Write is still using it.
FdConn::~FdConn() {
  if (fd_ >= 0) ::close(fd_);
}

io::ReadResult FdConn::Read(char* buf, size_t len) {
  for (;;) {
    ssize_t n = ::read(fd_, buf, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (closed_.load()) return {0, errors::ErrEOF};
      return {0, errors::NewPathError("read", "socket", errors::FromErrno(errno))};
    }
    if (n == 0 && len > 0) return {0, errors::ErrEOF};
    return {static_cast<size_t>(n), {}};
  }
}

io::WriteResult FdConn::Write(std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (closed_.load()) return {done, errors::NewPathError("write", "socket", errors::ErrClosed)};
      return {done, errors::NewPathError("write", "socket", errors::FromErrno(errno))};
    }
    done += static_cast<size_t>(n);
  }
  return {done, {}};
}

errors::Error FdConn::Close() {
  // The flag is set before the shutdown, so a call that the shutdown wakes with an error already
  // finds it set.
  if (closed_.exchange(true)) return errors::ErrClosed;
  ::shutdown(fd_, SHUT_RDWR);
  return nullptr;
}

namespace {
std::shared_ptr<const Addr> unixName(int fd, bool peer) {
  sockaddr_un sa;
  socklen_t len = sizeof sa;
  std::memset(&sa, 0, sizeof sa);
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (rc != 0 || sa.sun_family != AF_UNIX) return nullptr;
  // The returned length includes the family field: on Linux "/tmp/s" gives 9, less the offset 2
  // leaves 7, and strnlen drops the final zero to leave 6. An unnamed socket leaves 0.
  size_t n = len > offsetof(sockaddr_un, sun_path) ? len - offsetof(sockaddr_un, sun_path) : 0;
  std::string path(sa.sun_path, strnlen(sa.sun_path, n));
  return std::make_shared<UnixAddr>(std::move(path));
}
}  // namespace

io::ReadResult bufReader::Read(char* p, size_t n) {
  if (n == 0) return {0, {}};
  if (r_ == w_) {
    // Only an empty buffer may be bypassed, or newer bytes would overtake the buffered ones.
    if (n >= bufSize) return c_.Read(p, n);
    r_ = w_ = 0;
    auto rr = c_.Read(buf_.get(), bufSize);
    if (rr.n == 0) return {0, !rr.err.ok() ? rr.err : errors::Error()};
    w_ = rr.n;
  }
  size_t k = std::min(n, w_ - r_);
  std::memcpy(p, buf_.get() + r_, k);
  r_ += k;
  return {k, {}};
}

io::ReadResult bufReader::ReadUpTo(char* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    auto rr = Read(p + done, n - done);
    done += rr.n;
    if (!rr.err.ok()) {
      if (errors::Is(rr.err, errors::ErrEOF)) break;
      return {done, rr.err};
    }
  }
  return {done, {}};
}

errors::Error bufReader::ReadFull(char* p, size_t n) {
  auto rr = ReadUpTo(p, n);
  if (!rr.err.ok()) return rr.err;
  if (rr.n == n) return nullptr;
  return rr.n == 0 ? errors::ErrEOF : ErrUnexpectedEOF;
}

errors::Error bufReader::Discard(size_t n) {
  char scratch[bufSize];
  // A count of 10000 is read as 4096, 4096 and 1808. A piece cut short is still subtracted; the
  // next pass then gets nothing and reports the end.
  while (n > 0) {
    auto rr = ReadUpTo(scratch, std::min(n, bufSize));
    if (!rr.err.ok()) return rr.err;
    if (rr.n == 0) return errors::ErrEOF;
    n -= rr.n;
  }
  return nullptr;
}

}  // namespace streammux
