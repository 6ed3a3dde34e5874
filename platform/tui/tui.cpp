#include "platform/tui/tui.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/text/format.h"

namespace tui {

namespace {

// ---- messages the loop makes for itself ----

struct contextDone {};
struct inputFailed {
  errors::Error err;
};
struct taskFailed {
  std::string what;
};

// The program's message queue: keys from the reader, results of commands,
// and the loop's own messages, in the order they came.
class queue {
 public:
  void push(Msg m) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      msgs_.push_back(std::move(m));
    }
    cv_.notify_one();
  }
  Msg pop() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !msgs_.empty(); });
    Msg m = std::move(msgs_.front());
    msgs_.pop_front();
    return m;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Msg> msgs_;
};

std::string exceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Standard input and the terminal are the process's: one program at a time.
std::mutex& terminalLock() {
  static std::mutex m;
  return m;
}

// The terminal in raw mode for the object's lifetime; the saved settings
// come back in the destructor, on every way out of Run.
class rawMode {
 public:
  static errors::Result<std::unique_ptr<rawMode>> enter(int fd) {
    if (::isatty(fd) != 1) {
      return errors::New("could not set up the terminal: standard input is not a terminal");
    }
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
      return text::Errorf("could not set up the terminal: %w", errors::FromErrno(errno));
    }
    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
      return text::Errorf("could not set up the terminal: %w", errors::FromErrno(errno));
    }
    return std::unique_ptr<rawMode>(new rawMode(fd, saved));
  }
  ~rawMode() { (void)::tcsetattr(fd_, TCSANOW, &saved_); }  // nothing left to tell about a failure
  rawMode(const rawMode&) = delete;
  rawMode& operator=(const rawMode&) = delete;

 private:
  rawMode(int fd, termios saved) : fd_(fd), saved_(saved) {}
  int fd_;
  termios saved_;
};

// The write end of the pipe SIGWINCH is told on, or -1: the one thing the
// signal handler can reach. Only one program runs at a time (terminalLock).
std::atomic<int> winchPipe{-1};

void onWinch(int) {
  int saved = errno;
  int fd = winchPipe.load();
  char b = 0;
  if (fd >= 0) (void)!::write(fd, &b, 1);  // full pipe: a wake-up is pending anyway
  errno = saved;
}

// SIGWINCH told on a non-blocking pipe for the object's lifetime; the
// handler before it and the pipe's end go in the destructor.
class winchWatch {
 public:
  winchWatch() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    winchPipe.store(fds_[1]);
    struct sigaction sa {};
    sa.sa_handler = onWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGWINCH, &sa, &saved_) == 0;
  }
  ~winchWatch() {
    if (installed_) (void)::sigaction(SIGWINCH, &saved_, nullptr);
    winchPipe.store(-1);
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  winchWatch(const winchWatch&) = delete;
  winchWatch& operator=(const winchWatch&) = delete;

  // The descriptor that turns readable on a resize, or -1.
  int fd() const { return fds_[0]; }
  // Empties the pipe after a wake-up.
  void drain() const {
    char buf[64];
    while (::read(fds_[0], buf, sizeof buf) > 0) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
  struct sigaction saved_ {};
  bool installed_ = false;
};

// The terminal's size, or nothing when it does not tell.
std::optional<WindowSizeMsg> windowSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return WindowSizeMsg{ws.ws_col, ws.ws_row};
}

// Everything one Run starts: the reader of the terminal, the tasks of the
// commands and the registration on the program's context. The destructor
// ends and joins all of them and writes the leave sequence, whichever way
// Run ends.
class session {
 public:
  session(Model& model, io::Writer& out, int input, const context::Context& ctx, const Options& opts)
      : model_(model), out_(out), input_(input), ctx_(ctx), opts_(opts) {}
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  ~session() {
    contextWatch_.Stop();
    cancelDone_();
    if (reader_.joinable()) {
      char b = 0;
      (void)!::write(wake_[1], &b, 1);  // the reader also ends on EOF of the pipe, below
      ::close(wake_[1]);
      wake_[1] = -1;
      reader_.join();
    }
    for (auto& t : tasks_) t.thread.join();
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
    if (entered_) (void)out_.Write(LeaveSequence(opts_));  // the reader of the output may be gone
  }

  errors::Error run() {
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
      wake_[0] = wake_[1] = -1;
      return text::Errorf("could not set up the terminal: %w", errors::FromErrno(errno));
    }
    if (auto r = out_.Write(EnterSequence(opts_)); !r.err.ok()) {
      return text::Errorf("error writing output: %w", r.err);
    }
    entered_ = true;
    if (auto size = windowSize(input_)) queue_->push(*size);
    reader_ = std::thread([this] { readInput(); });
    // The callback may still run while the session goes (withdrawing it does
    // not wait for it), so it holds the queue itself.
    contextWatch_ = ctx_.OnCancel([q = queue_] { q->push(contextDone{}); });

    try {
      start(model_.Init());
      if (auto err = draw(); !err.ok()) return err;
      for (;;) {
        Msg m = queue_->pop();
        reap();
        if (std::any_cast<QuitMsg>(&m) != nullptr) return nullptr;
        if (std::any_cast<contextDone>(&m) != nullptr) return ctx_.Err();
        if (auto f = std::any_cast<inputFailed>(&m)) return text::Errorf("error reading input: %w", f->err);
        if (auto f = std::any_cast<taskFailed>(&m)) return errors::New("program stopped by an exception: " + f->what);
        // A resized terminal may have moved or wrapped what it showed:
        // the next frame is drawn whole.
        if (std::any_cast<WindowSizeMsg>(&m) != nullptr) lastFrame_.clear();
        start(model_.Update(m));
        if (auto err = draw(); !err.ok()) return err;
      }
    } catch (...) {
      return errors::New("program stopped by an exception: " + exceptionText(std::current_exception()));
    }
  }

 private:
  struct task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void start(Cmd cmd) {
    if (!cmd) return;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread t([this, cmd = std::move(cmd), finished] {
      try {
        Msg m = cmd(done_);
        if (m.has_value()) queue_->push(std::move(m));
      } catch (...) {
        queue_->push(taskFailed{exceptionText(std::current_exception())});
      }
      finished->store(true);
    });
    tasks_.push_back(task{std::move(t), std::move(finished)});
  }

  // Joins the tasks that have ended, so a long run does not collect them.
  void reap() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->finished->load()) {
        it->thread.join();
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
  }

  errors::Error draw() {
    std::string frame = Frame(model_.View());
    if (frame == lastFrame_) return nullptr;
    if (auto r = out_.Write(frame); !r.err.ok()) return text::Errorf("error writing output: %w", r.err);
    lastFrame_ = std::move(frame);
    return nullptr;
  }

  // The reader task: keys from the terminal until the wake pipe says stop,
  // the input ends or a read fails (both of which end the program).
  void readInput() {
    KeyDecoder dec;
    char buf[4096];
    for (;;) {
      pollfd fds[3] = {{input_, POLLIN, 0}, {wake_[0], POLLIN, 0}, {winch_.fd(), POLLIN, 0}};
      int n = ::poll(fds, winch_.fd() >= 0 ? 3 : 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        queue_->push(inputFailed{errors::FromErrno(errno)});
        return;
      }
      if (fds[1].revents != 0) return;
      if (winch_.fd() >= 0 && fds[2].revents != 0) {
        winch_.drain();
        if (auto size = windowSize(input_)) queue_->push(*size);
      }
      if (fds[0].revents == 0) continue;
      ssize_t got = ::read(input_, buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        queue_->push(inputFailed{errors::FromErrno(errno)});
        return;
      }
      if (got == 0) {
        // In raw mode a terminal only reads as ended once it has hung up:
        // nobody is left to press a key, so the program ends.
        for (auto& k : dec.Flush()) queue_->push(std::move(k));
        queue_->push(inputFailed{errors::ErrEOF});
        return;
      }
      for (auto& k : dec.Feed(std::string_view(buf, static_cast<size_t>(got)))) queue_->push(std::move(k));
    }
  }

  Model& model_;
  io::Writer& out_;
  int input_;
  context::Context ctx_;
  Options opts_;

  std::shared_ptr<queue> queue_ = std::make_shared<queue>();
  context::WithCancelResult doneCtx_ = context::WithCancel(context::Context::Background());
  const context::Context& done_ = doneCtx_.ctx;
  const context::CancelFunc& cancelDone_ = doneCtx_.cancel;
  int wake_[2] = {-1, -1};
  winchWatch winch_;
  bool entered_ = false;
  std::thread reader_;
  std::list<task> tasks_;
  context::Registration contextWatch_;
  std::string lastFrame_;
};

}  // namespace

Cmd Quit() {
  return [](const context::Context&) -> Msg { return QuitMsg{}; };
}

std::string Frame(std::string_view view) {
  std::string out = "\x1b[H";
  size_t start = 0;
  for (;;) {
    size_t nl = view.find('\n', start);
    out.append(view.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    out += "\x1b[K";
    if (nl == std::string_view::npos) break;
    out += "\r\n";
    start = nl + 1;
  }
  out += "\x1b[J";
  return out;
}

std::string EnterSequence(const Options& opts) {
  std::string s = opts.AltScreen ? "\x1b[?1049h" : "";
  return s + "\x1b[?25l";
}

std::string LeaveSequence(const Options& opts) {
  std::string s = "\x1b[?25h";
  return opts.AltScreen ? s + "\x1b[?1049l" : s;
}

Program::Program(Model& model, std::shared_ptr<io::Writer> out, int input, context::Context ctx, Options opts)
    : model_(model), out_(std::move(out)), input_(input), ctx_(std::move(ctx)), opts_(opts) {}

errors::Error Program::Run() {
  if (ctx_.Done()) return ctx_.Err();
  std::unique_lock<std::mutex> only(terminalLock(), std::try_to_lock);
  if (!only.owns_lock()) return errors::New("could not set up the terminal: another program is using it");
  auto raw = rawMode::enter(input_);
  if (!raw.ok()) return raw.error();
  session s(model_, *out_, input_, ctx_, opts_);
  return s.run();
}

}  // namespace tui
