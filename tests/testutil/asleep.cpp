#include "tests/testutil/asleep.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace testutil {

namespace {

// The state letter of /proc/self/task/<tid>/stat ("R", "S", ...), or 0.
char stateOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const size_t close = line.rfind(')');  // the name in parentheses may hold spaces
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

}  // namespace

pid_t ThreadId() { return ::gettid(); }

bool AwaitAsleep(const std::atomic<pid_t>& tid) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < limit) {
    const pid_t t = tid.load();
    if (t != 0 && stateOf(t) == 'S') return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace testutil
