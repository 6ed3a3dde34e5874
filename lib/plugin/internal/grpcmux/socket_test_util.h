// Test helper shared by the muxer and bridge tests.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace grpcmux::sockettest {

// What one read of fd gives within 20 s: the bytes, "" at end of stream,
// "<nothing>" when nothing arrived in time, "<error>" when the read failed.
inline std::string readSome(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 20000) <= 0) return "<nothing>";
  char buf[256];
  ssize_t n = ::read(fd, buf, sizeof buf);
  return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
}

}  // namespace grpcmux::sockettest
