// A tmux pane of its own for the end-to-end tests of the live views: the
// test types a zvhost command line into it, sends keys and reads what the
// pane shows, through a pipe, until the frame it expects has arrived.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_test_util.h"

extern char** environ;

namespace e2e::testutil {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One tmux server of its own (its socket in a temporary directory, so
// parallel test runs never meet) with one 120x40 pane running a shell.
class TmuxPane {
 public:
  TmuxPane() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvlive-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    socket_ = dir_ + "/zvtest";
    fifo_ = dir_ + "/pane";
    ok_ = ::mkfifo(fifo_.c_str(), 0600) == 0 &&
          tmux({"new-session", "-d", "-x", "120", "-y", "40", "-s", "live", "env PS1='$ ' bash --norc --noprofile"}) == 0;
    if (!ok_) return;
    // Our own writer end keeps the pipe from reading as ended between runs.
    readFd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    keepFd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ok_ = readFd_ >= 0 && keepFd_ >= 0 && tmux({"pipe-pane", "-t", "live", "cat >> " + fifo_}) == 0;
  }
  ~TmuxPane() {
    tmux({"kill-server"});
    if (readFd_ >= 0) ::close(readFd_);
    if (keepFd_ >= 0) ::close(keepFd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }

  // Types the command line that runs the live view between two `stty -g`,
  // keeps its exit code and signals the channel "done" at the end; true
  // once the view has switched to the alternate screen, so that nothing
  // an earlier run drew is taken for this one's.
  bool start(const std::string& liveArgs) {
    return startHost("-plugin " + e2e::testutil::testPlugin() + " -- live " + liveArgs);
  }
  // The same for any zvhost command line (its arguments, shell-quoted).
  bool startHost(const std::string& hostArgs) {
    std::string mux = e2e::testutil::muxOn() ? " -mux" : "";
    std::string line = "stty -g > " + dir_ + "/before; " + e2e::testutil::zvhostBin() + mux + " " + hostArgs +
                       "; echo $? > " + dir_ + "/exit; stty -g > " + dir_ + "/after; tmux -S " + socket_ +
                       " wait-for -S done";
    tmux({"send-keys", "-t", "live", "-l", line});
    tmux({"send-keys", "-t", "live", "Enter"});
    return awaitOutput("\x1b[?1049h");
  }
  // Runs a zvhost command line (its arguments, shell-quoted, maybe with a
  // pipe after them) that is no live view, and waits for its end; true when
  // it exited 0.
  bool run(const std::string& hostArgs) {
    std::string mux = e2e::testutil::muxOn() ? " -mux" : "";
    std::string line = e2e::testutil::zvhostBin() + mux + " " + hostArgs + "; echo ${PIPESTATUS[0]} > " + dir_ + "/exit; tmux -S " +
                       socket_ + " wait-for -S done";
    tmux({"send-keys", "-t", "live", "-l", line});
    tmux({"send-keys", "-t", "live", "Enter"});
    return awaitDone() && file("exit") == "0\n";
  }
  // The pane's window resized to width by height cells.
  void resize(int width, int height) {
    tmux({"resize-window", "-t", "live", "-x", std::to_string(width), "-y", std::to_string(height)});
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void keys(const std::string& k, bool literal = true) {
    if (literal) {
      tmux({"send-keys", "-t", "live", "-l", k});
    } else {
      tmux({"send-keys", "-t", "live", k});
    }
  }
  // Reads the pane's output until text shows up after what earlier calls
  // matched. The bound only keeps a broken build from hanging the test.
  bool awaitOutput(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      size_t at = seen_.find(text, matched_);
      if (at != std::string::npos) {
        matched_ = at + text.size();
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{readFd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(readFd_, buf, sizeof buf);
      if (n > 0) seen_.append(buf, static_cast<size_t>(n));
    }
  }
  // Blocks until the command line has finished; false when it has not
  // within a bound that only keeps a broken build from hanging the test.
  bool awaitDone() {
    std::string ignored;
    return runTmux({"wait-for", "done"}, ignored, {"timeout", "60"}) == 0;
  }
  std::string screen() { return output({"capture-pane", "-p", "-t", "live"}); }
  std::string file(const std::string& name) { return slurp(dir_ + "/" + name); }
  // The command line has finished, its program ended with exitCode (as the
  // "exit" file holds it: "0\n") and the terminal's settings are as they
  // were before it started.
  ::testing::AssertionResult endedWith(const std::string& exitCode) {
    if (!awaitDone()) return ::testing::AssertionFailure() << "the command line did not finish";
    if (file("exit") != exitCode) return ::testing::AssertionFailure() << "exit status " << file("exit");
    if (file("after") != file("before")) {
      return ::testing::AssertionFailure() << "terminal settings " << file("before") << " became " << file("after");
    }
    return ::testing::AssertionSuccess();
  }

 private:
  int tmux(std::vector<std::string> args) {
    std::string ignored;
    return runTmux(std::move(args), ignored);
  }
  std::string output(std::vector<std::string> args) {
    std::string out;
    runTmux(std::move(args), out);
    return out;
  }
  int runTmux(std::vector<std::string> args, std::string& out, std::vector<std::string> prefix = {}) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    args.insert(args.begin(), prefix.begin(), prefix.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFds[1]);
    if (rc != 0) {
      ::close(pipeFds[0]);
      return -1;
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_, socket_, fifo_;
  int readFd_ = -1, keepFd_ = -1;
  bool ok_ = false;
  std::string seen_;
  size_t matched_ = 0;
};

inline bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

}  // namespace e2e::testutil
