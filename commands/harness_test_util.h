// Runs the command root in process: arguments and metadata in, the list of
// standard-output and standard-error writes and the exit code out.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/root.h"
#include "platform/io/io.h"

namespace commands::testutil {

using Msgs = std::vector<std::string>;

// Keeps every write as its own message, as the command service sends them.
class Messages : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(mu_);
    list_.emplace_back(data);
    return {data.size(), {}};
  }
  Msgs list() const {
    std::lock_guard<std::mutex> lock(mu_);
    return list_;
  }
  std::string joined() const {
    std::string out;
    for (const auto& m : list()) out += m;
    return out;
  }

 private:
  mutable std::mutex mu_;
  Msgs list_;
};

struct Result {
  Msgs out, err;
  int code = 0;
  std::string outText() const {
    std::string s;
    for (const auto& m : out) s += m;
    return s;
  }
  std::string errText() const {
    std::string s;
    for (const auto& m : err) s += m;
    return s;
  }
};

inline Result Run(std::vector<std::string> args, const commands::Metadata& md = {}) {
  auto out = std::make_shared<Messages>();
  auto err = std::make_shared<Messages>();
  commands::Root root;
  int code = root.Execute(std::move(args), md, out, err);
  return {out->list(), err->list(), code};
}

// Runs the command root in a child process, for the cases that end the
// whole process. The child's two writers share one pipe.
struct ChildResult {
  bool exited = false;
  int status = -1;
  std::string output;
};

inline ChildResult RunInChild(std::vector<std::string> args, const commands::Metadata& md = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto w = std::make_shared<io::FdWriter>(fds[1]);
    commands::Root root;
    root.Execute(std::move(args), md, w, w);
    ::_exit(99);  // the root returned instead of ending the process
  }
  ::close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    r.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.exited = WIFEXITED(st);
  r.status = r.exited ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace commands::testutil
