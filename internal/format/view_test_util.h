// A View over two recording writers, shared by this package's tests.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/format/view.h"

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

}  // namespace format::testutil
