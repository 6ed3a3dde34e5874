/*
 * Builds one logger and one writer over it on first use and hands out the same pair for the rest
 * of the process.
 */
#include "internal/logging/logging.h"

#include "platform/stdlog/stdlog.h"

namespace logging {

namespace {
struct process {
  qvlog::LoggerPtr logger;
  std::shared_ptr<io::Writer> writer;
};

const process& state() {
  static const process p = [] {
    qvlog::LoggerOptions opts;
    opts.Level = qvlog::Level::Trace;
    opts.JSONFormat = true;
    process out;
    out.logger = qvlog::New(opts);
    qvlog::StandardLoggerOptions so;
    so.InferLevels = true;
    out.writer = out.logger->StandardWriter(so);
    return out;
  }();
  return p;
}

// Calls state() during static initialisation, so the pair is built even if nothing has asked for
// it by then.
[[maybe_unused]] const bool kStarted = (state(), true);
}  // namespace

qvlog::LoggerPtr ProcessLogger() { return state().logger; }
std::shared_ptr<io::Writer> ProcessLogWriter() { return state().writer; }

void RouteStandardLog() {
  auto& std_log = stdlog::Default();
  std_log.SetPrefix("");
  std_log.SetOutput(ProcessLogWriter());
  std_log.SetFlags(0);
}

}  // namespace logging
