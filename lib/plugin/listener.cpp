#include "lib/plugin/listener.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/context/context.h"
#include "platform/text/format.h"

namespace plugin {

Conn::~Conn() {
  if (fd_ >= 0) ::close(fd_);
}

Conn& Conn::operator=(Conn&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int Conn::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

UnixSocketConfig unixSocketConfigFromEnv() {
  UnixSocketConfig cfg;
  if (const char* g = std::getenv("PLUGIN_UNIX_SOCKET_GROUP")) cfg.Group = g;
  if (const char* d = std::getenv("PLUGIN_UNIX_SOCKET_DIR")) cfg.socketDir = d;
  if (const char* t = std::getenv("TMPDIR")) cfg.TmpDir = t;
  return cfg;
}

namespace {

// An error whose text is the operation, the address and the cause, as in
// "listen unix /tmp/plugin1: address already in use".
errors::Error opError(const std::string& op, const std::string& path, int code) {
  return errors::Wrapped(op + " unix " + path + ": " + errors::FromErrno(code).Text(), errors::FromErrno(code));
}

// Makes a new file "plugin<number>" in dir and removes it again, keeping the
// path: a unique name for the socket.
errors::Result<std::string> tempSocketPath(const std::string& dir) {
  std::random_device rd;
  std::mt19937 gen(rd());
  std::uniform_int_distribution<uint32_t> dist;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string path = dir + "/plugin" + std::to_string(dist(gen));
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errors::PathErrno("createtemp", dir + "/plugin*", errno);
    }
    ::close(fd);
    if (::unlink(path.c_str()) != 0) return errors::PathErrno("remove", path, errno);
    return path;
  }
  return errors::NewPathError("createtemp", dir + "/plugin*", errors::ErrExist);
}

// The id of the group with this name.
errors::Result<gid_t> lookupGroup(const std::string& name) {
  std::vector<char> buf(16384);
  for (;;) {
    struct group g;
    struct group* found = nullptr;
    int rc = ::getgrnam_r(name.c_str(), &g, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0) return errors::FromErrno(rc);
    if (found == nullptr) return errors::New("group: unknown group " + name);
    return found->gr_gid;
  }
}

bool temporaryAcceptError(int e) {
  return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM;
}

// The listener on the plugin's socket; closing it removes the socket file.
class unixListener : public Listener {
 public:
  // clock must outlive the listener.
  unixListener(int fd, int wake, std::string path, timing::Clock& clock)
      : fd_(fd), wake_(wake), path_(std::move(path)), clock_(clock) {
    auto closing = context::WithCancel(context::Context::Background());
    closing_ = closing.ctx;
    close_ = closing.cancel;
  }
  ~unixListener() override {
    (void)Close();  // a destructor: nobody to tell
    ::close(fd_);
    ::close(wake_);
  }

  errors::Result<Conn> Accept() override {
    timing::Duration backoff = std::chrono::milliseconds(5);
    for (;;) {
      if (closed_) return closedError();
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return opError("accept", path_, errno);
      }
      if (closed_ || (fds[1].revents & POLLIN)) return closedError();
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c >= 0) return Conn(c);
      int e = errno;
      if (e == EINTR || e == EAGAIN || e == ECONNABORTED || e == EPROTO) continue;
      if (temporaryAcceptError(e)) {
        (void)clock_.Sleep(closing_, backoff);  // cut short by Close, seen at the top
        backoff = std::min<timing::Duration>(backoff * 2, std::chrono::seconds(1));
        continue;
      }
      return opError("accept", path_, e);
    }
  }

  errors::Error Close() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_.exchange(true)) return nullptr;
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    close_();
    // Refuse connections still queued and new ones, then remove the file.
    ::shutdown(fd_, SHUT_RDWR);
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return errors::PathErrno("remove", path_, errno);
    return nullptr;
  }

  std::string Network() const override { return "unix"; }
  std::string Address() const override { return path_; }

 private:
  errors::Error closedError() const {
    return errors::Wrapped("accept unix " + path_ + ": use of closed network connection", errors::ErrClosed);
  }

  int fd_;
  int wake_;
  std::string path_;
  timing::Clock& clock_;
  context::Context closing_;  // ends at Close, ending a pause between accepts
  context::CancelFunc close_;
  std::mutex mu_;
  std::atomic<bool> closed_{false};
};

}  // namespace

errors::Result<std::unique_ptr<Listener>> serverListener_unix(const UnixSocketConfig& cfg, timing::Clock& clock) {
  auto path = tempSocketPath(!cfg.socketDir.empty() ? cfg.socketDir : !cfg.TmpDir.empty() ? cfg.TmpDir : "/tmp");
  if (!path.ok()) return path.error();

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path->size() >= sizeof(addr.sun_path)) return opError("listen", *path, EINVAL);
  std::copy(path->begin(), path->end(), addr.sun_path);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return opError("listen", *path, errno);
  // The socket file starts readable by the owner only; its final mode is
  // set below. Serving is still single-threaded here, so the mask switch
  // affects nothing else.
  mode_t old_mask = ::umask(0177);
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
    int e = bound != 0 ? bind_errno : errno;
    ::close(fd);
    return opError("listen", *path, e);
  }
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    int e = errno;
    ::close(fd);
    ::unlink(path->c_str());
    return opError("listen", *path, e);
  }
  auto listener = std::make_unique<unixListener>(fd, wake, *path, clock);

  // On failure the listener goes away with its socket file.
  if (!cfg.Group.empty()) {
    if (auto err = setGroupWritable(*path, cfg.Group, 0660); !err.ok()) return err;
  } else if (::chmod(path->c_str(), 0600) != 0) {
    return errors::PathErrno("chmod", *path, errno);
  }
  return std::unique_ptr<Listener>(std::move(listener));
}

errors::Error setGroupWritable(const std::string& path, const std::string& group, unsigned mode) {
  long gid = 0;
  const char* first = group.data();
  const char* last = group.data() + group.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, gid);
  if (ec != std::errc() || end != last || first == last) {
    auto found = lookupGroup(group);
    if (!found.ok()) return text::Errorf("failed to find gid from %q: %w", group, found.error());
    gid = static_cast<long>(*found);
  }
  for (;;) {
    if (::chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid)) == 0) break;
    if (errno == EINTR) continue;
    return errors::PathErrno("chown", path, errno);
  }
  if (::chmod(path.c_str(), mode) != 0) return errors::PathErrno("chmod", path, errno);
  return nullptr;
}

}  // namespace plugin
