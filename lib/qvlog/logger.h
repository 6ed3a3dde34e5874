// The structured logger: levelled entries with key/value pairs, named
// sub-loggers, implied pairs, plain-text or JSON lines.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/qvlog/value.h"
#include "platform/io/io.h"
#include "platform/stdlog/stdlog.h"

namespace qvlog {

enum class Level : int32_t { NoLevel = 0, Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5, Off = 6 };

// "none", "trace", "debug", "info", "warn", "error", "off"; "unknown" otherwise.
std::string_view String(Level l);
// Trims, ignores case: trace, debug, info, warn, error, off; anything else NoLevel.
Level LevelFromString(std::string_view s);

// 0 no colour; 1 automatic; any other value always colours.
using ColorOption = uint8_t;
inline constexpr ColorOption ColorOff = 0;
inline constexpr ColorOption AutoColor = 1;
inline constexpr ColorOption ForceColor = 2;

class Locker {
 public:
  virtual ~Locker() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class Flushable {
 public:
  virtual ~Flushable() = default;
  virtual errors::Error Flush() = 0;
};

// An output that wants each entry together with its level.
class LevelWriter {
 public:
  virtual ~LevelWriter() = default;
  virtual io::WriteResult LevelWrite(Level level, std::string_view data) = 0;
};

// An output that decides itself whether automatic colour is on.
class SupportsColorOutput {
 public:
  virtual ~SupportsColorOutput() = default;
  virtual bool SupportsColor() const = 0;
};

class Logger;
using LoggerPtr = std::shared_ptr<Logger>;

using ExcludeFn = std::function<bool(Level, std::string_view, std::span<const Value>)>;
using SubloggerHook = std::function<LoggerPtr(LoggerPtr)>;
using TimeFn = std::function<std::chrono::system_clock::time_point()>;

struct LoggerOptions {
  std::string Name;
  qvlog::Level Level = qvlog::Level::NoLevel;
  std::shared_ptr<io::Writer> Output;
  std::shared_ptr<Locker> Mutex;
  bool JSONFormat = false;
  bool JSONEscapeDisabled = false;
  bool IncludeLocation = false;
  int AdditionalLocationOffset = 0;
  std::string TimeFormat;
  qvlog::TimeFn TimeFn;
  bool DisableTime = false;
  ColorOption Color = ColorOff;
  bool ColorHeaderOnly = false;
  bool ColorHeaderAndFields = false;
  ExcludeFn Exclude;
  bool IndependentLevels = false;
  bool SyncParentLevel = false;
  qvlog::SubloggerHook SubloggerHook;
};

struct StandardLoggerOptions {
  bool InferLevels = false;
  bool InferLevelsWithTimestamp = false;
  Level ForceLevel = Level::NoLevel;
};

// The logger interface every command body receives.
class Logger {
 public:
  virtual ~Logger() = default;

  template <class... A>
  void Debug(std::string_view msg, const A&... args) {
    emit(Level::Debug, msg, args...);
  }
  template <class... A>
  void Error(std::string_view msg, const A&... args) {
    emit(Level::Error, msg, args...);
  }
  virtual Level GetLevel() const = 0;
  virtual std::vector<Value> ImpliedArgs() const = 0;
  template <class... A>
  void Info(std::string_view msg, const A&... args) {
    emit(Level::Info, msg, args...);
  }
  bool IsDebug() const { return GetLevel() <= Level::Debug; }
  bool IsError() const { return GetLevel() <= Level::Error; }
  bool IsInfo() const { return GetLevel() <= Level::Info; }
  bool IsTrace() const { return GetLevel() == Level::Trace; }
  bool IsWarn() const { return GetLevel() <= Level::Warn; }
  template <class... A>
  void Log(Level level, std::string_view msg, const A&... args) {
    emit(level, msg, args...);
  }
  virtual std::string Name() const = 0;
  virtual LoggerPtr Named(std::string_view name) const = 0;
  virtual LoggerPtr ResetNamed(std::string_view name) const = 0;
  virtual void SetLevel(Level level) = 0;
  virtual std::shared_ptr<stdlog::Logger> StandardLogger(const StandardLoggerOptions* opts = nullptr) const = 0;
  virtual std::shared_ptr<io::Writer> StandardWriter(const StandardLoggerOptions& opts) const = 0;
  template <class... A>
  void Trace(std::string_view msg, const A&... args) {
    emit(Level::Trace, msg, args...);
  }
  template <class... A>
  void Warn(std::string_view msg, const A&... args) {
    emit(Level::Warn, msg, args...);
  }
  template <class... A>
  LoggerPtr With(const A&... args) const {
    return WithArgs(std::vector<Value>{Value(args)...});
  }
  virtual LoggerPtr WithArgs(std::vector<Value> args) const = 0;

  // Writes one entry (the level test included).
  virtual void LogArgs(Level level, std::string_view msg, std::span<const Value> args) = 0;

 private:
  template <class... A>
  void emit(Level level, std::string_view msg, const A&... args) {
    // Below the level: one atomic read, no clock, no allocation.
    if (level < GetLevel()) return;
    if constexpr (sizeof...(A) == 0) {
      LogArgs(level, msg, {});
    } else {
      const std::array<Value, sizeof...(A)> list{Value(args)...};
      LogArgs(level, msg, list);
    }
  }
};

// New makes a root logger; absent options count as empty options.
LoggerPtr New(const LoggerOptions* opts = nullptr);
inline LoggerPtr New(const LoggerOptions& opts) { return New(&opts); }

// The output captured when the package started: the process's standard
// error of that moment, unaffected by later redirection.
std::shared_ptr<io::Writer> DefaultOutput();

// ---- the implementation, exposed for the operations beyond the interface ----

namespace detail {
// The level-buffered writer shared by a family.
struct writer {
  std::string b;
  std::shared_ptr<io::Writer> w;
  ColorOption color = ColorOff;

  errors::Error Flush(Level level);
};
}  // namespace detail

class intLogger : public Logger, public std::enable_shared_from_this<intLogger> {
 public:
  explicit intLogger(const LoggerOptions& opts);

  Level GetLevel() const override;
  std::vector<Value> ImpliedArgs() const override { return implied_; }
  std::string Name() const override { return name_; }
  LoggerPtr Named(std::string_view name) const override;
  LoggerPtr ResetNamed(std::string_view name) const override;
  void SetLevel(Level level) override;
  std::shared_ptr<stdlog::Logger> StandardLogger(const StandardLoggerOptions* opts = nullptr) const override;
  std::shared_ptr<io::Writer> StandardWriter(const StandardLoggerOptions& opts) const override;
  LoggerPtr WithArgs(std::vector<Value> args) const override;
  void LogArgs(Level level, std::string_view msg, std::span<const Value> args) override;

  // Logs under the given name instead of this logger's own.
  void Accept(std::string_view name, Level level, std::string_view msg, std::span<const Value> args);
  errors::Error ResetOutput(const LoggerOptions& opts);
  errors::Error ResetOutputWithFlush(const LoggerOptions& opts, Flushable* flushable);

 private:
  friend class stdlogAdapter;
  intLogger(const intLogger&) = default;

  void log(std::string_view name, Level level, std::string_view msg, std::span<const Value> args);
  void logPlain(std::chrono::system_clock::time_point t, std::string_view name, Level level, std::string_view msg,
                std::span<const Value> args);
  void logJSON(std::chrono::system_clock::time_point t, std::string_view name, Level level, std::string_view msg,
               std::span<const Value> args);
  std::shared_ptr<intLogger> copy() const;
  LoggerPtr finishSublogger(std::shared_ptr<intLogger> sl) const;
  void setColorization(const LoggerOptions& opts);

  bool json_ = false;
  bool jsonEscapeEnabled_ = true;
  int callerOffset_ = 0;
  std::string name_;
  std::string timeFormat_;
  TimeFn timeFn_;
  bool disableTime_ = false;
  std::shared_ptr<Locker> mutex_;
  std::shared_ptr<detail::writer> writer_;
  // The level cell; replaced only by SetLevel and, with synchronised
  // levels, by GetLevel adopting an ancestor's cell (under levelMu_).
  mutable std::shared_ptr<std::atomic<int32_t>> level_;
  mutable std::shared_ptr<std::mutex> levelMu_;
  uint64_t setEpoch_ = 0;
  mutable uint64_t ownEpoch_ = 0;
  std::shared_ptr<std::atomic<uint64_t>> curEpoch_;
  std::shared_ptr<const intLogger> parent_;
  ColorOption headerColor_ = ColorOff;
  ColorOption fieldColor_ = ColorOff;
  std::vector<Value> implied_;
  ExcludeFn exclude_;
  bool independentLevels_ = false;
  bool syncParentLevel_ = false;
  SubloggerHook subloggerHook_;
};

}  // namespace qvlog
