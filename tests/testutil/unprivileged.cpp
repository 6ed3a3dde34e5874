/*
 * Runs a function in a forked child that has given up its file-permission capabilities, and passes
 * the returned text back through a pipe. The child sends that text and exits with 0, or sends a
 * failure message and exits with 2. The parent reads the pipe to its end, then reaps the child and
 * lets its status decide whether the text is the value or the error.
 */
#include "tests/testutil/unprivileged.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/text/format.h"

namespace testutil {

namespace {

// Drops the capabilities that pass over file permissions; 0 or an errno.
int dropFilePrivileges() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return errno;
  // The capability sets are split into 32-bit words: CAP_FOWNER is 3, so it is bit 3 of data[0],
  // mask 8.
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    const uint32_t bit = 1u << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, data) == 0 ? 0 : errno;
}

void writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

errors::Result<std::string> RunUnprivileged(const std::function<std::string()>& body) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return errors::FromErrno(errno);
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return errors::FromErrno(e);
  }
  if (pid == 0) {
    ::close(out[0]);
    if (int e = dropFilePrivileges(); e != 0) {
      writeAll(out[1], text::Sprintf("dropping the file privileges: %s", errors::FromErrno(e)));
      ::_exit(2);
    }
    writeAll(out[1], body());
    ::_exit(0);
  }
  ::close(out[1]);
  // Reading comes before waitpid: a child whose text overfills the pipe would otherwise block in
  // write while the parent waits for its exit.
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return text::Errorf("the unprivileged child ended by signal %d", WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return errors::New(got);
  return got;
}

}  // namespace testutil
