#include "lib/plugin/internal/grpcmux/bridge.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/streammux/session.h"
#include "lib/streammux/stream.h"
#include "platform/text/format.h"

namespace grpcmux {

namespace {

constexpr size_t pumpBufSize = 32 * 1024;

// The descriptor of one bridge, closed when both pumps are done with it,
// and how far the socket-to-stream pump has got.
struct bridgeFd : Outbound {
  explicit bridgeFd(int f) : fd(f) {}
  ~bridgeFd() override { ::close(fd); }
  void shutdownAll() { ::shutdown(fd, SHUT_RDWR); }

  bool Drain(timing::Clock& clock, std::chrono::steady_clock::time_point deadline) override {
    std::unique_lock<std::mutex> lock(mu);
    return clock.WaitUntil(lock, cv, deadline, [&] { return upEnded || (!upBusy && unread() == 0); });
  }
  // Bytes in the socket that the pump has not read.
  size_t unread() const {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
  }
  void setUp(bool busy, bool ended = false) {
    {
      std::lock_guard<std::mutex> lock(mu);
      upBusy = busy;
      upEnded = upEnded || ended;
    }
    cv.notify_all();
  }

  int fd;
  std::mutex mu;
  std::condition_variable cv;
  bool upBusy = false;  // between a read from fd and its write to the stream
  bool upEnded = false;
};

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// fd -> conn: the end of fd's input half-closes conn.
void pumpUp(const std::shared_ptr<streammux::Conn>& conn, const std::shared_ptr<bridgeFd>& b) {
  std::vector<char> buf(pumpBufSize);
  for (;;) {
    // Busy from before the read, so that a drain never sees the bytes
    // neither in the socket nor on their way.
    pollfd ready{b->fd, POLLIN, 0};
    if (::poll(&ready, 1, -1) < 0 && errno == EINTR) continue;
    b->setUp(true);
    ssize_t n = ::read(b->fd, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      b->setUp(false);
      continue;
    }
    if (n <= 0) {
      (void)conn->Close();  // the pump ends here; nobody to tell
      b->setUp(false, true);
      return;
    }
    auto wr = conn->Write(std::string_view(buf.data(), static_cast<size_t>(n)));
    if (!wr.err.ok()) {
      b->shutdownAll();
      (void)conn->Close();  // the write failure already ended the pump
      b->setUp(false, true);
      return;
    }
    b->setUp(false);
  }
}

// conn -> fd: the peer's end of input shuts fd down for writing; a reset or
// the end of the session shuts it down completely.
void pumpDown(const std::shared_ptr<streammux::Conn>& conn, const std::shared_ptr<bridgeFd>& b,
              const std::function<bool()>& sessionEnded) {
  std::vector<char> buf(pumpBufSize);
  for (;;) {
    auto rr = conn->Read(buf.data(), buf.size());
    if (rr.n > 0 && !writeAll(b->fd, buf.data(), rr.n)) {
      b->shutdownAll();
      return;
    }
    if (!rr.err.ok()) {
      if (errors::Is(rr.err, errors::ErrEOF) && !sessionEnded()) {
        ::shutdown(b->fd, SHUT_WR);
      } else {
        b->shutdownAll();
      }
      return;
    }
  }
}

}  // namespace

std::shared_ptr<Outbound> Pump(std::shared_ptr<streammux::Conn> conn, int fd) {
  auto b = std::make_shared<bridgeFd>(fd);
  std::function<bool()> ended = [] { return false; };
  if (auto* stream = dynamic_cast<streammux::Stream*>(conn.get())) {
    std::weak_ptr<streammux::Session> sess = stream->Session();
    ended = [sess] {
      auto s = sess.lock();
      return !s || s->IsClosed();
    };
  }
  std::thread([conn, b] { pumpUp(conn, b); }).detach();
  std::thread([conn = std::move(conn), b, ended = std::move(ended)] { pumpDown(conn, b, ended); }).detach();
  return b;
}

errors::Result<int> Bridge(std::shared_ptr<streammux::Conn> conn, std::shared_ptr<Outbound>* outbound) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return text::Errorf("socketpair: %w", errors::FromErrno(errno));
  auto out = Pump(std::move(conn), fds[0]);
  if (outbound != nullptr) *outbound = std::move(out);
  return fds[1];
}

// ---- DialBridge ----

namespace {

bool fromThisProcess(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.pid == ::getpid() && cred.uid == ::geteuid();
}

}  // namespace

// One served socket with its accept thread. Connection handlers share it
// (and its dial function) while they dial.
struct DialBridge::listener : std::enable_shared_from_this<listener> {
  int fd = -1;
  std::string path;
  DialFunc dial;
  context::Context ctx;

  std::mutex mu;
  std::condition_variable cv;
  int handlers = 0;
  bool stopped = false;
  std::thread acceptor;

  ~listener() {
    if (fd >= 0) ::close(fd);
  }

  void serve() {
    for (;;) {
      int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // stopped
      }
      if (!fromThisProcess(c)) {
        ::close(c);
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        ++handlers;
      }
      std::thread([self = shared_from_this(), c] { self->handle(c); }).detach();
    }
  }

  void handle(int c) {
    auto attempt = context::WithTimeout(ctx, attemptTimeout);
    auto conn = dial(attempt.ctx);
    attempt.cancel();
    if (conn.ok()) {
      Pump(std::move(*conn), c);
    } else {
      ::close(c);  // the channel sees a failed connection attempt
    }
    std::lock_guard<std::mutex> lock(mu);
    --handlers;
    cv.notify_all();
  }

  // Stops accepting and removes the socket; with wait, also waits for the
  // handlers still dialling.
  void stop(bool wait) {
    bool first;
    {
      std::lock_guard<std::mutex> lock(mu);
      first = !stopped;
      stopped = true;
    }
    if (first) {
      ::shutdown(fd, SHUT_RDWR);
      ::unlink(path.c_str());
      if (acceptor.get_id() == std::this_thread::get_id()) {
        acceptor.detach();
      } else {
        acceptor.join();
      }
    }
    if (wait) {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return handlers == 0; });
    }
  }
};

DialBridge::DialBridge(std::string dir) : dir_(std::move(dir)) {
  auto r = context::WithCancel(context::Context::Background());
  ctx_ = r.ctx;
  cancel_ = r.cancel;
}

errors::Result<std::unique_ptr<DialBridge>> DialBridge::New(const std::string& tmpDir) {
  std::string pattern = (tmpDir.empty() ? std::string("/tmp") : tmpDir) + "/zvmux-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp makes the directory with mode 0700.
  if (!::mkdtemp(buf.data())) return errors::NewPathError("mkdtemp", pattern, errors::FromErrno(errno));
  return std::unique_ptr<DialBridge>(new DialBridge(buf.data()));
}

DialBridge::~DialBridge() { Close(); }

errors::Result<DialBridge::Target> DialBridge::Serve(DialFunc dial) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return errors::New("dial bridge closed");
  auto l = std::make_shared<listener>();
  l->dial = std::move(dial);
  l->ctx = ctx_;
  l->path = text::Sprintf("%s/%d.sock", dir_, ++next_);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (l->path.size() >= sizeof sa.sun_path) return errors::New("dial bridge socket path too long");
  std::memcpy(sa.sun_path, l->path.c_str(), l->path.size() + 1);
  l->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l->fd < 0) return text::Errorf("socket: %w", errors::FromErrno(errno));
  if (::bind(l->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    return errors::NewPathError("bind", l->path, errors::FromErrno(errno));
  if (::listen(l->fd, 16) != 0) {
    ::unlink(l->path.c_str());
    return errors::NewPathError("listen", l->path, errors::FromErrno(errno));
  }
  l->acceptor = std::thread([l] { l->serve(); });
  // Forget sockets whose handles are gone.
  std::erase_if(listeners_, [](const std::weak_ptr<listener>& w) { return w.expired(); });
  listeners_.push_back(l);
  // The handle stops the socket; handlers still dialling finish on their own.
  std::shared_ptr<void> handle(nullptr, [l](void*) { l->stop(false); });
  return Target{"unix:" + l->path, std::move(handle)};
}

void DialBridge::Close() {
  std::vector<std::weak_ptr<listener>> listeners;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return;
    closed_ = true;
    listeners.swap(listeners_);
  }
  cancel_();
  for (auto& w : listeners) {
    if (auto l = w.lock()) l->stop(true);
  }
  ::rmdir(dir_.c_str());
}

}  // namespace grpcmux
