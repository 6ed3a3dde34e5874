// Session configuration and the logger a session writes through.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/stdlog/stdlog.h"
#include "platform/text/format.h"
#include "platform/timing/timing.h"

namespace streammux {

using Duration = std::chrono::nanoseconds;

// The line logger of a session. The session writes only through Printf.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Print(std::string_view s) = 0;
  virtual void Println(std::string_view s) = 0;
  template <class... A>
  void Printf(std::string_view format, const A&... args) {
    Print(text::Sprintf(format, args...));
  }
};

// A Logger over a standard line logger.
class StdLogger : public Logger {
 public:
  explicit StdLogger(std::shared_ptr<stdlog::Logger> log) : log_(std::move(log)) {}
  void Print(std::string_view s) override { log_->Print(s); }
  void Println(std::string_view s) override { log_->Println(s); }

 private:
  std::shared_ptr<stdlog::Logger> log_;
};

struct Config {
  // Capacity of the queue of incoming streams not yet accepted, and the
  // number of opened streams that may await their acknowledgement at once.
  int AcceptBacklog = 256;
  // Run the keep-alive loop.
  bool EnableKeepAlive = true;
  // Pause between keep-alive pings.
  Duration KeepAliveInterval = std::chrono::seconds(30);
  // Bound on queueing and writing one frame, and on waiting for a ping reply.
  Duration ConnectionWriteTimeout = std::chrono::seconds(10);
  // Largest receive window of a stream, in bytes.
  uint32_t MaxStreamWindowSize = 256 * 1024;
  // How long an opened stream may wait for its acknowledgement (0 or less: no limit).
  Duration StreamOpenTimeout = std::chrono::seconds(75);
  // How long a stream this side closed waits for the peer's close before it
  // is reset (0 or less: no limit).
  Duration StreamCloseTimeout = std::chrono::minutes(5);
  // Where a default logger writes.
  std::shared_ptr<io::Writer> LogOutput;
  // The session's logger.
  std::shared_ptr<streammux::Logger> Logger;
  // The clock of every time-out, deadline and keep-alive pause of the
  // session and its streams; it must outlive the session.
  timing::Clock* Clock = &timing::SystemClock();

  Config Clone() const { return *this; }
};

// A new configuration with the defaults; it logs to the process's standard error.
std::shared_ptr<Config> DefaultConfig();

// The first rule the configuration breaks, or no error.
errors::Error VerifyConfig(const Config& config);

}  // namespace streammux
