// Fixtures shared by the package's tests: a socket pair, a raw frame peer
// and a log sink.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lib/streammux/session.h"
#include "lib/streammux/stream.h"
#include "platform/io/io.h"
#include "platform/stdlog/stdlog.h"

namespace streammux {

struct sessionTestPeer {
  static void setNextStreamID(Session& s, uint32_t id) { s.nextStreamID.store(id); }
};

namespace testutil {

inline bool eventually(const std::function<bool()>& cond, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

// A configuration for tests: logs into buf, no keep-alive (so a raw peer
// sees only the frames a test provokes).
inline std::shared_ptr<Config> testConfig(const std::shared_ptr<io::Buffer>& buf) {
  auto c = DefaultConfig();
  c->LogOutput = nullptr;
  c->Logger = std::make_shared<StdLogger>(std::make_shared<stdlog::Logger>(buf, "", 0));
  c->EnableKeepAlive = false;
  return c;
}

// One end of a socket pair spoken to frame by frame.
class rawPeer {
 public:
  explicit rawPeer(int fd) : fd_(fd) {}
  ~rawPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }

  void writeAll(std::string_view b) {
    size_t done = 0;
    while (done < b.size()) {
      ssize_t n = ::send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
      ASSERT_GT(n, 0) << "raw peer write failed";
      done += static_cast<size_t>(n);
    }
  }
  static std::string frame(uint8_t type, uint16_t flags, uint32_t id, uint32_t length, std::string_view body = {}) {
    header h;
    h.encode(type, flags, id, length);
    std::string out(reinterpret_cast<const char*>(h.data()), headerSize);
    out.append(body);
    return out;
  }
  void send(uint8_t type, uint16_t flags, uint32_t id, uint32_t length, std::string_view body = {}) {
    writeAll(frame(type, flags, id, length, body));
  }

  // Reads exactly n bytes; fails the test (and returns what came) when the
  // session does not send them within the limit or the connection ends.
  std::string readN(size_t n, int timeoutMs = 20000) {
    std::string out;
    out.resize(n);
    size_t done = 0;
    while (done < n) {
      pollfd p{fd_, POLLIN, 0};
      int rc = ::poll(&p, 1, timeoutMs);
      if (rc <= 0) {
        ADD_FAILURE() << "raw peer: no data";
        out.resize(done);
        return out;
      }
      ssize_t k = ::read(fd_, out.data() + done, n - done);
      if (k <= 0) {
        eof_ = true;
        out.resize(done);
        return out;
      }
      done += static_cast<size_t>(k);
    }
    return out;
  }
  header readHeader() {
    header h;
    auto b = readN(headerSize);
    if (b.size() == headerSize) std::memcpy(h.data(), b.data(), headerSize);
    return h;
  }
  // True when the session closed the connection (reads end).
  bool waitEOF(int timeoutMs = 20000) {
    char c;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return false;
      ssize_t k = ::read(fd_, &c, 1);
      if (k <= 0) return true;
    }
  }
  bool eof() const { return eof_; }

 private:
  int fd_;
  bool eof_ = false;
};

inline std::pair<int, int> socketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  return {fds[0], fds[1]};
}

}  // namespace testutil
}  // namespace streammux
