// A View over two recording writers, shared by this package's tests.
#pragma once

#include <time.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/format/view.h"
#include "tests/testutil/env.h"

namespace format::testutil {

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
