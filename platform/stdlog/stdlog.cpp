/*
 * Builds each log line in a local string and passes it to the writer in a single Write. Every
 * setter, getter and Output takes the same mutex, so a line is made from one consistent set of
 * prefix, flags and writer. Default supplies the shared instance behind the free functions.
 */
#include "platform/stdlog/stdlog.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace stdlog {

Logger::Logger(std::shared_ptr<io::Writer> out, std::string prefix, int flags)
    : out_(std::move(out)), prefix_(std::move(prefix)), flags_(flags) {}

// Output keeps this lock during its write, so once SetOutput returns, no line of this logger is
// still on its way to the old writer.
void Logger::SetOutput(std::shared_ptr<io::Writer> out) {
  std::lock_guard<std::mutex> lock(mu_);
  out_ = std::move(out);
}

std::shared_ptr<io::Writer> Logger::Output() const {
  std::lock_guard<std::mutex> lock(mu_);
  return out_;
}

void Logger::SetPrefix(std::string prefix) {
  std::lock_guard<std::mutex> lock(mu_);
  prefix_ = std::move(prefix);
}

std::string Logger::Prefix() const {
  std::lock_guard<std::mutex> lock(mu_);
  return prefix_;
}

void Logger::SetFlags(int flags) {
  std::lock_guard<std::mutex> lock(mu_);
  flags_ = flags;
}

int Logger::Flags() const {
  std::lock_guard<std::mutex> lock(mu_);
  return flags_;
}

namespace {
void header(std::string& buf, int flags) {
  if (flags & (Ldate | Ltime | Lmicroseconds)) {
    // One clock reading serves date, time and microseconds, so the parts agree even across
    // midnight.
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    time_t secs = tv.tv_sec;
    if (flags & LUTC) gmtime_r(&secs, &tm);
    else localtime_r(&secs, &tm);
    char tmp[64];
    if (flags & Ldate) {
      snprintf(tmp, sizeof tmp, "%04d/%02d/%02d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
      buf += tmp;
    }
    // Lmicroseconds alone also prints the time, because a fraction without its seconds would mean
    // nothing.
    if (flags & (Ltime | Lmicroseconds)) {
      snprintf(tmp, sizeof tmp, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
      buf += tmp;
      if (flags & Lmicroseconds) {
        snprintf(tmp, sizeof tmp, ".%06ld", static_cast<long>(tv.tv_usec));
        buf += tmp;
      }
      buf += ' ';
    }
  }
}
}  // namespace

// The writer's Write must not log to this same logger: the mutex is held here and is not
// recursive.
errors::Error Logger::Output(std::string_view s) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string line;
  line.reserve(prefix_.size() + s.size() + 32);
  if (!(flags_ & Lmsgprefix)) line += prefix_;
  header(line, flags_);
  if (flags_ & Lmsgprefix) line += prefix_;
  line.append(s);
  // The empty check comes first because back() on an empty view is undefined; an empty message
  // still gives a line.
  if (s.empty() || s.back() != '\n') line.push_back('\n');
  // With no writer set the line is dropped and no error is reported.
  if (!out_) return nullptr;
  return out_->Write(line).err;
}

Logger& Default() {
  static Logger logger(std::make_shared<io::FdWriter>(STDERR_FILENO), "", LstdFlags);
  return logger;
}

}  // namespace stdlog
