// The starter of the peak-memory benchmarks: runs a program as a child of
// its own and writes the child's maximum resident size (KiB, from wait4) to
// file descriptor 3, then exits with the child's status.
//
//   zvpeakof PROGRAM [ARG...]   (PROGRAM looked up on PATH without a slash)
//
// Why a process between: a program started straight from a large one
// (posix_spawn or fork, then exec) reports the larger of its own peak and
// the peak of the memory it started from, the benchmark's, which after the
// other benchmarks of a run can be hundreds of MiB. This starter is small
// and its child a new process, so what wait4 reports is the program's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: zvpeakof PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  fcntl(3, F_SETFD, FD_CLOEXEC);  // the report's pipe is not the program's
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ);
  if (started != 0) {
    std::fprintf(stderr, "zvpeakof: cannot start %s: %s\n", argv[1], std::strerror(started));
    return 127;
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return 127;
  const std::string line = std::to_string(usage.ru_maxrss) + "\n";
  if (write(3, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
