#include "lib/qvlog/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "lib/qvlog/render.h"
#include "lib/qvlog/stdlog_adapter.h"
#include "platform/strings/strings.h"
#include "platform/unicode/utf8.h"

namespace qvlog {

std::string_view String(Level l) {
  switch (l) {
    case Level::NoLevel: return "none";
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    case Level::Off: return "off";
  }
  return "unknown";
}

Level LevelFromString(std::string_view s) {
  const std::string lower = strings::ToLowerASCII(strings::TrimSpace(s));
  if (lower == "trace") return Level::Trace;
  if (lower == "debug") return Level::Debug;
  if (lower == "info") return Level::Info;
  if (lower == "warn") return Level::Warn;
  if (lower == "error") return Level::Error;
  if (lower == "off") return Level::Off;
  return Level::NoLevel;
}

namespace {

class mutexLocker : public Locker {
 public:
  void Lock() override { mu_.lock(); }
  void Unlock() override { mu_.unlock(); }

 private:
  std::mutex mu_;
};

struct lockGuard {
  explicit lockGuard(Locker& l) : l_(l) { l_.Lock(); }
  ~lockGuard() { l_.Unlock(); }
  Locker& l_;
};

std::shared_ptr<io::Writer> makeDefaultOutput() {
  // A duplicate of the standard error, so that later replacement of
  // descriptor 2 does not move the logger's output.
  int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) fd = STDERR_FILENO;
  return std::make_shared<io::FdWriter>(fd);
}

// Captures the output when the package starts.
[[maybe_unused]] const bool kDefaultOutputCaptured = (DefaultOutput(), true);

}  // namespace

std::shared_ptr<io::Writer> DefaultOutput() {
  static const std::shared_ptr<io::Writer> out = makeDefaultOutput();
  return out;
}

namespace detail {

errors::Error writer::Flush(Level level) {
  if (b.empty()) return nullptr;
  std::string data;
  data.swap(b);
  if (color != ColorOff) {
    std::string_view code = levelColor(level);
    if (!code.empty()) data = sgrWrap(data, code);
  }
  io::WriteResult res;
  if (auto lw = dynamic_cast<LevelWriter*>(w.get())) {
    res = lw->LevelWrite(level, data);
  } else if (w) {
    res = w->Write(data);
  }
  b.clear();
  return res.err;
}

}  // namespace detail

intLogger::intLogger(const LoggerOptions& opts) {
  auto output = opts.Output ? opts.Output : DefaultOutput();
  Level level = opts.Level == Level::NoLevel ? Level::Info : opts.Level;
  mutex_ = opts.Mutex ? opts.Mutex : std::make_shared<mutexLocker>();
  ColorOption writerColor = ColorOff;
  if (opts.ColorHeaderOnly) {
    headerColor_ = opts.Color;
  } else if (opts.ColorHeaderAndFields) {
    headerColor_ = opts.Color;
    fieldColor_ = opts.Color;
  } else {
    writerColor = opts.Color;
  }
  json_ = opts.JSONFormat;
  jsonEscapeEnabled_ = !opts.JSONEscapeDisabled;
  name_ = opts.Name;
  writer_ = std::make_shared<detail::writer>();
  writer_->w = output;
  writer_->color = writerColor;
  level_ = std::make_shared<std::atomic<int32_t>>(0);
  levelMu_ = std::make_shared<std::mutex>();
  curEpoch_ = std::make_shared<std::atomic<uint64_t>>(0);
  timeFn_ = [] { return std::chrono::system_clock::now(); };
  timeFormat_ = json_ ? std::string(kJSONTimeLayout) : std::string(kPlainTimeLayout);
  if (opts.IncludeLocation) callerOffset_ = 1 + opts.AdditionalLocationOffset;
  if (opts.TimeFn) timeFn_ = opts.TimeFn;
  if (!opts.TimeFormat.empty()) timeFormat_ = opts.TimeFormat;
  disableTime_ = opts.DisableTime;
  exclude_ = opts.Exclude;
  independentLevels_ = opts.IndependentLevels;
  syncParentLevel_ = opts.SyncParentLevel;
  subloggerHook_ = opts.SubloggerHook ? opts.SubloggerHook : SubloggerHook([](LoggerPtr l) { return l; });
  setColorization(opts);
  level_->store(static_cast<int32_t>(level));
}

LoggerPtr New(const LoggerOptions* opts) {
  static const LoggerOptions empty;
  return std::make_shared<intLogger>(opts ? *opts : empty);
}

void intLogger::setColorization(const LoggerOptions& opts) {
  if (opts.Color != AutoColor) return;
  bool off = false;
  if (auto sc = dynamic_cast<SupportsColorOutput*>(writer_->w.get())) {
    off = !sc->SupportsColor();
  } else if (auto fw = dynamic_cast<io::FdWriter*>(writer_->w.get())) {
    off = !::isatty(fw->fd());
  }
  if (off) {
    headerColor_ = ColorOff;
    writer_->color = ColorOff;
  }
}

Level intLogger::GetLevel() const {
  if (!syncParentLevel_ || !parent_) return static_cast<Level>(level_->load(std::memory_order_relaxed));
  uint64_t cur = curEpoch_->load();
  std::lock_guard<std::mutex> lock(*levelMu_);
  if (cur == ownEpoch_) return static_cast<Level>(level_->load());
  // Adopt the cell of the ancestor whose level was set most recently, if that
  // was after our own.
  const intLogger* best = nullptr;
  uint64_t bestEpoch = setEpoch_;
  for (const intLogger* p = parent_.get(); p; p = p->parent_.get()) {
    if (p->setEpoch_ > bestEpoch) {
      best = p;
      bestEpoch = p->setEpoch_;
    }
  }
  if (best) {
    std::lock_guard<std::mutex> plock(*best->levelMu_);
    level_ = best->level_;
  }
  ownEpoch_ = cur;
  return static_cast<Level>(level_->load());
}

void intLogger::SetLevel(Level level) {
  if (!syncParentLevel_) {
    level_->store(static_cast<int32_t>(level));
    return;
  }
  std::lock_guard<std::mutex> lock(*levelMu_);
  level_ = std::make_shared<std::atomic<int32_t>>(static_cast<int32_t>(level));
  uint64_t epoch = curEpoch_->fetch_add(1) + 1;
  setEpoch_ = epoch;
  ownEpoch_ = epoch;
}

std::shared_ptr<intLogger> intLogger::copy() const {
  auto sl = std::shared_ptr<intLogger>(new intLogger(*this));
  sl->levelMu_ = std::make_shared<std::mutex>();
  return sl;
}

LoggerPtr intLogger::finishSublogger(std::shared_ptr<intLogger> sl) const {
  if (independentLevels_) {
    sl->level_ = std::make_shared<std::atomic<int32_t>>(static_cast<int32_t>(GetLevel()));
  } else if (syncParentLevel_) {
    sl->parent_ = shared_from_this();
  }
  return subloggerHook_(std::move(sl));
}

LoggerPtr intLogger::Named(std::string_view name) const {
  auto sl = copy();
  if (!name_.empty()) sl->name_ = name_ + "." + std::string(name);
  else sl->name_ = std::string(name);
  return finishSublogger(std::move(sl));
}

LoggerPtr intLogger::ResetNamed(std::string_view name) const {
  auto sl = copy();
  sl->name_ = std::string(name);
  return finishSublogger(std::move(sl));
}

LoggerPtr intLogger::WithArgs(std::vector<Value> args) const {
  std::optional<Value> extra;
  if (args.size() % 2 == 1) {
    extra = std::move(args.back());
    args.pop_back();
  }
  auto sl = copy();
  // Merge by key, new values replacing old ones.
  std::vector<std::pair<std::string, Value>> merged;
  auto add = [&](const std::vector<Value>& pairs) {
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (pairs[i].kind() != Value::Kind::String) {
        fprintf(stderr, "qvlog: With keys must be texts\n");
        std::abort();
      }
      const std::string& key = pairs[i].string();
      auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& kv) { return kv.first == key; });
      if (it != merged.end()) it->second = pairs[i + 1];
      else merged.emplace_back(key, pairs[i + 1]);
    }
  };
  std::vector<Value> old = implied_;
  // An earlier extra value (EXTRA_VALUE_AT_END) is an ordinary pair by now.
  add(old);
  add(args);
  std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  sl->implied_.clear();
  for (auto& kv : merged) {
    sl->implied_.emplace_back(kv.first);
    sl->implied_.push_back(std::move(kv.second));
  }
  if (extra && !extra->is_nil()) {
    sl->implied_.emplace_back("EXTRA_VALUE_AT_END");
    sl->implied_.push_back(std::move(*extra));
  }
  return finishSublogger(std::move(sl));
}

void intLogger::LogArgs(Level level, std::string_view msg, std::span<const Value> args) {
  log(name_, level, msg, args);
}

void intLogger::Accept(std::string_view name, Level level, std::string_view msg, std::span<const Value> args) {
  log(name, level, msg, args);
}

void intLogger::log(std::string_view name, Level level, std::string_view msg, std::span<const Value> args) {
  if (level < GetLevel()) return;
  auto t = timeFn_();
  lockGuard lock(*mutex_);
  if (exclude_ && exclude_(level, msg, args)) return;
  if (json_) logJSON(t, name, level, msg, args);
  else logPlain(t, name, level, msg, args);
  (void)writer_->Flush(level);
}

errors::Error intLogger::ResetOutput(const LoggerOptions& opts) {
  if (!opts.Output) return errors::New("given output is nil");
  lockGuard lock(*mutex_);
  auto w = std::make_shared<detail::writer>();
  w->w = opts.Output;
  w->color = opts.Color;
  writer_ = std::move(w);
  setColorization(opts);
  return nullptr;
}

errors::Error intLogger::ResetOutputWithFlush(const LoggerOptions& opts, Flushable* flushable) {
  if (!opts.Output) return errors::New("given output is nil");
  if (!flushable) return errors::New("flushable is nil");
  {
    lockGuard lock(*mutex_);
    if (auto err = flushable->Flush(); !err.ok()) return err;
  }
  return ResetOutput(opts);
}

std::shared_ptr<io::Writer> intLogger::StandardWriter(const StandardLoggerOptions& opts) const {
  // The copy shares the family's lock, writer, level cell and epoch
  // counter, with no parent link of its own.
  auto c = std::shared_ptr<intLogger>(new intLogger(*this));
  c->parent_.reset();
  c->syncParentLevel_ = false;
  c->independentLevels_ = false;
  if (c->callerOffset_ > 0) c->callerOffset_ += 4;
  return std::make_shared<stdlogAdapter>(std::move(c), opts);
}

std::shared_ptr<stdlog::Logger> intLogger::StandardLogger(const StandardLoggerOptions* opts) const {
  StandardLoggerOptions o;
  if (opts) o = *opts;
  return std::make_shared<stdlog::Logger>(StandardWriter(o), "", 0);
}

}  // namespace qvlog
