// A growing log of the service as a plain byte reader.
//
// Every Read asks the log URL for the bytes after those already read,
// pausing longer and longer (500 ms up to 2 s, on the client's clock) while
// nothing new has come, strips the start-of-text (0x02) and end-of-text
// (0x03) markers that frame the log, and ends the stream once done says the
// operation writing the log has finished.
//
// Example:
//   zve::LogReader logs(client, ctx, [&]() -> errors::Result<bool> { return runFinished(); }, *logURL);
//   auto all = io::ReadAll(logs);
//
// Not for concurrent use.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/url/url.h"

namespace zve {

class Client;

// min(max, min × 2^(iteration / 5)) milliseconds, cut to whole milliseconds.
std::chrono::milliseconds backoff(double min, double max, int iteration);

class LogReader : public io::Reader {
 public:
  using DoneFunc = std::function<errors::Result<bool>()>;

  // client must outlive the reader; ctx governs every request and pause.
  LogReader(const Client& client, context::Context ctx, DoneFunc done, url::URL logURL)
      : client_(client), ctx_(std::move(ctx)), done_(std::move(done)), logURL_(std::move(logURL)) {}

  // A positive count, or 0 with ErrEOF once the log is complete, or 0 with
  // an error (sending, status, body, done's or the context's); after an
  // error the next Read continues from the same place.
  io::ReadResult Read(char* buf, size_t len) override;

  int64_t offset() const { return offset_; }
  bool startOfText() const { return startOfText_; }
  bool endOfText() const { return endOfText_; }

 private:
  // One request; progress false when it gave nothing to report.
  struct outcome {
    bool progress = true;
    io::ReadResult result;
  };
  outcome read(char* buf, size_t len);

  const Client& client_;
  context::Context ctx_;
  DoneFunc done_;
  url::URL logURL_;
  int64_t offset_ = 0;
  int reads_ = 0;
  bool startOfText_ = false;
  bool endOfText_ = false;
};

}  // namespace zve
