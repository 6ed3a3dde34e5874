// A View over two recording writers, shared by this package's tests.
#pragma once

#include <time.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/view.h"
#include "tests/testutil/env.h"

namespace format::testutil {

// The escapes of the colours and styles the views write, and the fields
// that open every machine-readable line at the fake clock's time.
namespace ansi {
inline const std::string R = "\x1b[31m", G = "\x1b[32m", Y = "\x1b[33m", Z = "\x1b[0m", B = "\x1b[1m", U = "\x1b[4m";
inline const std::string kAt = R"("@module":"zorvath.stacks.ui","@timestamp":"2026-03-04T09:05:00.12Z")";
}  // namespace ansi

// Sourceless diagnostics of the given severities, "Problem 1", "Problem 2"...
inline diagnostics::Diagnostics numberedProblems(std::initializer_list<diagnostics::Severity> severities) {
  diagnostics::Diagnostics out;
  int i = 0;
  for (auto s : severities) out = out.Append(diagnostics::Sourceless(s, "Problem " + std::to_string(++i), "Detail."));
  return out;
}

// Keeps every write as its own message, as the command service sends them.
class messages : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(mu);
    list.emplace_back(data);
    return {data.size(), {}};
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> lock(mu);
    return list;
  }
  std::mutex mu;
  std::vector<std::string> list;
};

struct Streams {
  std::shared_ptr<messages> out = std::make_shared<messages>();
  std::shared_ptr<messages> err = std::make_shared<messages>();
  std::shared_ptr<format::View> view(bool noColor = false) {
    auto basic = std::make_shared<format::BasicUi>();
    basic->Writer = out;
    basic->ErrorWriter = err;
    markup::Colorize c;
    c.Disable = noColor;
    return format::NewView(std::make_shared<format::ConcurrentUi>(basic), c);
  }
};

using Msgs = std::vector<std::string>;

// The process's local zone is UTC for the life of the object; the old TZ
// comes back afterwards.
class UTCZone {
 public:
  UTCZone() : tz_(std::make_unique<::testutil::ScopedEnv>("TZ", "UTC")) { ::tzset(); }
  ~UTCZone() {
    tz_.reset();
    ::tzset();
  }
  UTCZone(const UTCZone&) = delete;
  UTCZone& operator=(const UTCZone&) = delete;

 private:
  std::unique_ptr<::testutil::ScopedEnv> tz_;
};

}  // namespace format::testutil
