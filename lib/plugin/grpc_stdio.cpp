/*
 * Carries what arrives on two pipes to the host over a streaming call. A copy loop per pipe reads
 * a chunk, puts it in a one-chunk slot and waits until a call empties it, so without a call the
 * pipe fills and holds back its writer. The call takes chunks from the slots, writes them, and
 * leaves one it could not send for the next call. One mutex guards the slots and the flags from
 * which Drain tells that nothing is left on the way.
 */
#include "lib/plugin/grpc_stdio.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace plugin {

grpcStdioServer::grpcStdioServer(qvlog::LoggerPtr logger, int stdout_fd, int stderr_fd)
    : logger_(std::move(logger)) {
  // Made before the threads start, since both loops poll it.
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  fds_[kOut] = stdout_fd;
  fds_[kErr] = stderr_fd;
  loops_[kOut] = std::thread([this, stdout_fd] { copyChan(kOut, stdout_fd); });
  loops_[kErr] = std::thread([this, stderr_fd] { copyChan(kErr, stderr_fd); });
}

grpcStdioServer::~grpcStdioServer() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // The notify reaches a loop waiting for its chunk to be taken, this write one blocked in poll.
  // Nobody reads the eventfd, so it stays readable and one write wakes both loops.
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  for (auto& t : loops_) t.join();
  ::close(wake_);
}

void grpcStdioServer::copyChan(int which, int fd) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      logger_->Warn("error copying stdio data, stopping copy", "err", errors::FromErrno(errno));
      return;
    }
    if (fds[1].revents != 0) return;  // stopping
    {
      std::lock_guard<std::mutex> lock(mu_);
      // After the read the bytes are neither in the pipe nor in the slot; this flag keeps Drain
      // from missing them.
      reading_[which] = true;
    }
    std::string buf(1024, '\0');
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // Saved because taking the lock may change errno.
    int read_errno = errno;
    std::unique_lock<std::mutex> lock(mu_);
    reading_[which] = false;
    cv_.notify_all();
    if (n > 0) {
      buf.resize(static_cast<size_t>(n));
      offered_[which] = std::move(buf);
      cv_.notify_all();
      cv_.wait(lock, [&] { return stop_ || !offered_[which]; });
      if (stop_) return;
      continue;
    }
    lock.unlock();
    if (n == 0) {
      logger_->Debug("stdio EOF, exiting copy loop");
      return;
    }
    if (read_errno == EINTR || read_errno == EAGAIN) continue;
    logger_->Warn("error copying stdio data, stopping copy", "err", errors::FromErrno(read_errno));
    return;
  }
}

grpc::ServerWriteReactor<StdioData>* grpcStdioServer::StreamStdio(grpc::CallbackServerContext*,
                                                                const google::protobuf::Empty*) {
  return ServeWriteCall<StdioData>([this](CallWriter<StdioData>& stream) { return serve(stream); });
}

grpc::Status grpcStdioServer::serve(CallWriter<StdioData>& stream) {
  // Cancelling alone does not wake cv_. Taking mu_ keeps the notify from falling between the
  // predicate's check and the sleep.
  auto woken = stream.Context().OnCancel([this] {
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
  });

  StdioData msg;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (unsent_) {
        msg = std::move(*unsent_);
        unsent_.reset();
      } else {
        cv_.wait(lock, [&] { return stop_ || stream.Context().Done() || offered_[kOut] || offered_[kErr]; });
        if (stop_ || stream.Context().Done()) return grpc::Status::OK;
        // Take turns when both streams have a chunk waiting.
        int which = offered_[next_] ? next_ : 1 - next_;
        // With both slots full and next_ at 0, output goes first and next_ becomes 1, so errors
        // follow.
        next_ = 1 - which;
        msg.set_channel(which == kOut ? StdioData::STDOUT : StdioData::STDERR);
        msg.set_data(std::move(*offered_[which]));
        offered_[which].reset();
        cv_.notify_all();
      }
      // Sending from the moment it is taken, so that a drain never misses it.
      sending_ = !msg.data().empty();
    }
    if (msg.data().empty()) continue;
    // Written without mu_, so the copy loops go on while the send blocks.
    const bool sent = stream.Write(msg);
    std::lock_guard<std::mutex> lock(mu_);
    sending_ = false;
    cv_.notify_all();
    if (!sent) {
      unsent_ = std::move(msg);
      return grpc::Status(grpc::StatusCode::UNAVAILABLE, "failed to send stdio data: the call has ended");
    }
  }
}

bool grpcStdioServer::Drain(timing::Clock& clock, std::chrono::steady_clock::time_point deadline) {
  auto unread = [](int fd) {
    int n = 0;
    // A negative or failing descriptor counts as empty.
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
  };
  std::unique_lock<std::mutex> lock(mu_);
  return clock.WaitUntil(lock, cv_, deadline, [&] {
    if (sending_ || unsent_) return false;
    for (int which : {kOut, kErr}) {
      if (reading_[which] || offered_[which] || unread(fds_[which])) return false;
    }
    return true;
  });
}

}  // namespace plugin
