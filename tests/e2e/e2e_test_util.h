// Where the end-to-end tests find the built programs, and how they are run:
// as child processes with their output and exit status collected.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e::testutil {

inline std::string buildDir() {
  const char* b = std::getenv("ZV_BUILD_DIR");
  return b != nullptr ? b : "";
}
inline std::string zvstacks() { return buildDir() + "/zvstacks"; }
inline std::string zvhostBin() { return buildDir() + "/tools/zvhost/zvhost"; }
inline std::string testPlugin() { return buildDir() + "/tests/e2e/zvtestplugin"; }

// With ZV_E2E_MUX=1 every test runs with gRPC multiplexing on.
inline bool muxOn() {
  const char* m = std::getenv("ZV_E2E_MUX");
  return m != nullptr && std::string(m) == "1";
}
inline std::string muxEnv() { return muxOn() ? "PLUGIN_MULTIPLEX_GRPC=true" : "PLUGIN_MULTIPLEX_GRPC="; }

struct Ran {
  std::string out, err;
  int status = -1;
  // The largest resident set of the program and of the children it waited
  // for (zvhost waits for the plugin), in KiB.
  long peakKiB = 0;
};

// Runs a program with exactly this environment and standard input read from
// stdinPath; kills it after the timeout.
inline Ran run(std::vector<std::string> argv, const std::vector<std::string>& env,
               std::chrono::seconds timeout = std::chrono::seconds(60), const std::string& stdinPath = "/dev/null") {
  Ran r;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addopen(&fa, 0, stdinPath.c_str(), O_RDONLY, 0);
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    r.err = "spawn failed";
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      r.err += "\n[killed: timeout]";
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peakKiB = usage.ru_maxrss;
  return r;
}

// The test's environment plus the given entries.
inline std::vector<std::string> withEnv(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& kv : extra) {
    auto eq = kv.find('=');
    env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// zvhost with these arguments, in the test's environment plus env ("NAME=value").
inline Ran zvhost(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  if (muxOn()) args.insert(args.begin(), "-mux");
  args.insert(args.begin(), zvhostBin());
  return run(args, withEnv(env));
}

inline std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// ---- what users leave where a file is expected ----

// Each of them must give its error at once, read nothing into memory and
// write nothing.
enum class Special { Fifo, Socket, DevZeroLink, Directory, Sparse };
struct SpecialKind {
  const char* name;
  Special kind;
};
inline const std::vector<SpecialKind>& specialKinds() {
  static const std::vector<SpecialKind> kinds = {{"a FIFO", Special::Fifo},
                                                 {"a socket", Special::Socket},
                                                 {"a link to /dev/zero", Special::DevZeroLink},
                                                 {"a directory", Special::Directory},
                                                 {"a sparse file past the limit", Special::Sparse}};
  return kinds;
}
// Far beyond what any reader may take; sparse, so it costs no disk.
inline constexpr off_t kSparseSize = off_t{3} << 30;

// Puts the kind at path in place of whatever was there; false when it
// could not be made.
inline bool makeSpecial(const std::filesystem::path& path, Special kind) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path.parent_path(), ec);
  switch (kind) {
    case Special::Fifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Special::Socket: {
      // The socket file stays when the socket is closed; opening it fails.
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const std::string p = path.string();
      if (fd < 0 || p.size() >= sizeof addr.sun_path) return false;
      p.copy(addr.sun_path, p.size());
      bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      return ok;
    }
    case Special::DevZeroLink:
      return ::symlink("/dev/zero", path.c_str()) == 0;
    case Special::Directory:
      return std::filesystem::create_directory(path, ec);
    case Special::Sparse: {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      bool ok = fd >= 0 && ::ftruncate(fd, kSparseSize) == 0;
      if (fd >= 0) ::close(fd);
      return ok;
    }
  }
  return false;
}

// The plugin's memory must stay small whatever the file: the instrumented
// build alone takes about 80 MiB.
inline constexpr long kPeakLimitKiB = 100 * 1024;

// Every entry below dir (not following links) with its kind, size and
// modification time, so a comparison shows anything written. Directories
// count by kind only: a command may probe one for writing.
inline std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::string& entry = out[it->path().lexically_relative(dir).string()];
    entry = std::to_string(st.st_mode);
    if (!S_ISDIR(st.st_mode))
      entry += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

}  // namespace e2e::testutil
