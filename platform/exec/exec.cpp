/*
 * Starts a program with posix_spawn, collects its output through a pipe and turns its end into a
 * result or an error. Run waits on two pipes at once, one fed by the child and one written by the
 * context's cancel callback, so that a single poll loop sees both. After the loop it kills the
 * child if needed, reaps it and decodes its status. Output and ExitError build on that result, and
 * the path lookup is separate: callers resolve a bare name before they run it.
 */
#include "platform/exec/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

extern char** environ;

namespace exec {

namespace {

// Closes a descriptor on every way out.
class fdCloser {
 public:
  explicit fdCloser(int fd = -1) : fd_(fd) {}
  ~fdCloser() { reset(); }
  fdCloser(const fdCloser&) = delete;
  fdCloser& operator=(const fdCloser&) = delete;
  int get() const { return fd_; }
  // A negative descriptor means that nothing is held, so a second reset closes nothing.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Ties the destroy call to the init call, so the early returns in Run release the action list too.
// Copying is off because two owners would destroy one list twice.
class spawnActions {
 public:
  spawnActions() { ::posix_spawn_file_actions_init(&a_); }
  ~spawnActions() { ::posix_spawn_file_actions_destroy(&a_); }
  spawnActions(const spawnActions&) = delete;
  spawnActions& operator=(const spawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &a_; }

 private:
  posix_spawn_file_actions_t a_;
};

// The regular-file test is needed because a directory with search permission also passes X_OK.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Takes the error number as an argument because posix_spawn returns it instead of setting errno.
errors::Error startError(const std::string& path, int code) {
  return text::Errorf("exec: %q: %w", path, errors::FromErrno(code));
}

// Waits for pid, retrying on signals.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

errors::Result<std::string> lookPathIn(const std::string& name, std::string_view pathValue) {
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return text::Errorf("exec: %q: executable file not found", name);
  }
  if (!name.empty()) {
    size_t i = 0;
    // The bound is <= so that an empty last entry is visited as well. For "x:/bin" (6 characters)
    // i goes 0, 2, 7: the entries are "x" and "/bin", and 7 ends the loop.
    while (i <= pathValue.size()) {
      size_t j = pathValue.find(':', i);
      if (j == std::string_view::npos) j = pathValue.size();
      std::string_view dir = pathValue.substr(i, j - i);
      i = j + 1;
      // Relative entries would find programs in whatever directory the
      // command runs in: the configuration's, which is the user's input.
      if (!slashpath::IsAbs(dir)) continue;
      std::string candidate = slashpath::Join({dir, name});
      if (isExecutableFile(candidate)) return candidate;
    }
  }
  return text::Errorf("exec: %q: executable file not found in $PATH", name);
}

errors::Result<std::string> LookPath(const std::string& name) {
  const char* path = std::getenv("PATH");  // the package's only read of the environment
  return lookPathIn(name, path == nullptr ? "" : path);
}

errors::Result<Finished> Run(const context::Context& ctx, const Cmd& cmd) {
  if (auto err = ctx.Err(); !err.ok()) return err;
  if (cmd.Path.empty()) return errors::New("exec: no command");

  int out[2];
  // Close-on-exec keeps the write end out of programs that other threads start meanwhile; a stray
  // copy there would hold back the end of the output.
  if (::pipe2(out, O_CLOEXEC) != 0) return text::Errorf("exec: pipe: %w", errors::FromErrno(errno));
  fdCloser readEnd(out[0]), writeEnd(out[1]);
  int wake[2];
  // Non-blocking, so that the write in the cancel callback cannot stall whoever cancels.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return text::Errorf("exec: pipe: %w", errors::FromErrno(errno));
  fdCloser wakeRead(wake[0]), wakeWrite(wake[1]);

  // The child carries out these actions in the order they are added: the pipe must be duplicated
  // onto 1 (and 2) before everything from 3 up is closed.
  spawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out[1], 1);
  if (cmd.Stderr == StderrMode::Merge) {
    ::posix_spawn_file_actions_adddup2(actions.get(), out[1], 2);
  } else {
    ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  // Nothing but the three standard descriptors reaches the child.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  // The change of directory happens in the child before the program is executed, so a relative
  // Path is resolved against Dir.
  if (!cmd.Dir.empty()) ::posix_spawn_file_actions_addchdir_np(actions.get(), cmd.Dir.c_str());

  std::vector<std::string> args;
  args.reserve(cmd.Args.size() + 1);
  args.push_back(cmd.Path);
  args.insert(args.end(), cmd.Args.begin(), cmd.Args.end());
  // The pointers are taken only once args is complete, since growing the vector would move its
  // strings. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (int rc = ::posix_spawn(&pid, cmd.Path.c_str(), actions.get(), nullptr, argv.data(), environ); rc != 0)
    return startError(cmd.Path, rc);
  // The parent's copy must go, or read would never report the end of the output.
  writeEnd.reset();

  // The callback only wakes the loop: the child is killed here, before it
  // is reaped, so its pid cannot have been reused.
  const int wakeFd = wakeWrite.get();
  auto reg = ctx.OnCancel([wakeFd] {
    char b = 1;
    (void)!::write(wakeFd, &b, 1);
  });

  Finished done;
  char buf[65536];
  bool cancelled = false;
  errors::Error readErr;
  while (true) {
    // Any event counts, not just POLLIN: when the last writer closes, poll may report only
    // POLLHUP, and the read that follows then returns 0.
    pollfd fds[2] = {{readEnd.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      readErr = text::Errorf("exec: poll: %w", errors::FromErrno(errno));
      break;
    }
    // Looked at before the output, so a child that writes without pause cannot delay the
    // cancellation.
    if (fds[1].revents != 0) {
      cancelled = true;
      break;
    }
    if (fds[0].revents == 0) continue;
    ssize_t got = ::read(readEnd.get(), buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      readErr = text::Errorf("exec: read: %w", errors::FromErrno(errno));
      break;
    }
    if (got == 0) break;
    done.Output.append(buf, static_cast<size_t>(got));
  }
  if (cancelled || !readErr.ok()) ::kill(pid, SIGKILL);
  int status = reap(pid);
  reg.Stop();
  // Cancellation wins over the child's status, and the output captured so far is dropped.
  if (cancelled) return ctx.Err();
  if (!readErr.ok()) return readErr;
  // "exit 3" gives ExitCode 3 and Signal 0; a child ended by SIGKILL gives ExitCode -1 and Signal
  // 9.
  if (WIFEXITED(status)) {
    done.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    done.ExitCode = -1;
    done.Signal = WTERMSIG(status);
  }
  return done;
}

errors::Error ExitError(const Finished& done) {
  // Tested first because a run ended by a signal also has ExitCode -1.
  if (done.Signal != 0) return text::Errorf("signal: %s", ::strsignal(done.Signal));
  if (done.ExitCode != 0) return text::Errorf("exit status %d", done.ExitCode);
  return nullptr;
}

// A failing status discards the captured output; callers that need both use Run.
errors::Result<std::string> Output(const context::Context& ctx, const Cmd& cmd) {
  auto run = Run(ctx, cmd);
  if (!run.ok()) return run.error();
  if (auto err = ExitError(*run); !err.ok()) return err;
  return run->Output;
}

}  // namespace exec
