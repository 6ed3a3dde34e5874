/*
 * Moves bytes between memory and POSIX file descriptors, and collects them in memory behind a
 * mutex. Failed system calls become path errors built from errno, and a read or write broken off
 * by a signal is repeated. WriteFile sends its data through FdWriter, ReadFile runs its own read
 * loop, and ReadAll drains any Reader.
 */
#include "platform/io/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace io {

WriteResult FdWriter::Write(std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    // The kernel may take only part: if 4 of 10 bytes go out, the next call starts at offset 4
    // with 6 left. On an error, done still tells how many bytes went out.
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {done, errors::PathErrno("write", "/dev/fd/" + std::to_string(fd_), errno)};
    }
    done += static_cast<size_t>(n);
  }
  return {done, {}};
}

ReadResult FdReader::Read(char* buf, size_t len) {
  for (;;) {
    ssize_t n = ::read(fd_, buf, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {0, errors::PathErrno("read", "/dev/fd/" + std::to_string(fd_), errno)};
    }
    // A read of 0 bytes means the end only if some were asked for; with len 0 it is a plain
    // success.
    if (n == 0 && len > 0) return {0, errors::ErrEOF};
    return {static_cast<size_t>(n), {}};
  }
}

WriteResult Buffer::Write(std::string_view data) {
  std::lock_guard<std::mutex> lock(mu_);
  data_.append(data);
  ++writes_;
  return {data.size(), {}};
}

std::string Buffer::str() const {
  std::lock_guard<std::mutex> lock(mu_);
  return data_;
}

void Buffer::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  data_.clear();
  writes_ = 0;
}

size_t Buffer::writes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return writes_;
}

errors::Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errors::PathErrno("open", path, errno);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return errors::PathErrno("read", path, e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// An existing file is emptied on opening, so a failed write leaves it cut short. The mode matters
// only when the file is created.
errors::Error WriteFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errors::PathErrno("open", path, errno);
  FdWriter w(fd);
  auto res = w.Write(data);
  errors::Error err = res.err;
  // The descriptor is closed even after a failed write, but the write error, being the first, is
  // the one returned.
  if (::close(fd) != 0 && err.ok()) err = errors::PathErrno("close", path, errno);
  return err;
}

errors::Result<std::string> ReadAll(Reader& r) {
  std::string out;
  char buf[65536];
  for (;;) {
    auto res = r.Read(buf, sizeof buf);
    // Appended before the error is looked at, so bytes that arrive together with EOF are kept. Any
    // other error drops everything collected so far.
    out.append(buf, res.n);
    if (!res.err.ok()) {
      if (errors::Is(res.err, errors::ErrEOF)) return out;
      return res.err;
    }
  }
}

}  // namespace io
