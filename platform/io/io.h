// Byte sinks and sources.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace io {

// The outcome of one write: how many bytes went out, and why not all did.
struct WriteResult {
  size_t n = 0;
  errors::Error err;
};

// Writer takes bytes. One Write call is one unit for whoever reads the
// other end (a log line, a stream message).
class Writer {
 public:
  virtual ~Writer() = default;
  virtual WriteResult Write(std::string_view data) = 0;
};

// Reader gives bytes. A read of 0 bytes with ErrEOF ends the stream.
struct ReadResult {
  size_t n = 0;
  errors::Error err;
};
class Reader {
 public:
  virtual ~Reader() = default;
  virtual ReadResult Read(char* buf, size_t len) = 0;
};

// Writer over a file descriptor it does not own. Retries short writes and
// EINTR so one Write reaches the descriptor whole unless it fails.
class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  WriteResult Write(std::string_view data) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reader over a file descriptor it does not own.
class FdReader : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  ReadResult Read(char* buf, size_t len) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Collects everything written; safe for concurrent writers. Tests use it.
class Buffer : public Writer {
 public:
  WriteResult Write(std::string_view data) override;
  std::string str() const;
  void clear();
  // Number of Write calls so far.
  size_t writes() const;

 private:
  mutable std::mutex mu_;
  std::string data_;
  size_t writes_ = 0;
};

// Reads a whole file. Errors are PathErrors ("open x: no such file or directory").
errors::Result<std::string> ReadFile(const std::string& path);
// Writes a whole file with the given mode (before the file-creation mask).
errors::Error WriteFile(const std::string& path, std::string_view data, unsigned mode);
// Reads everything a reader gives until EOF.
errors::Result<std::string> ReadAll(Reader& r);

}  // namespace io
