// For tests: points the standard logger at a buffer, without header flags,
// for the life of the value, then puts the previous output and flags back.
#pragma once

#include <memory>
#include <string>

#include "platform/io/io.h"
#include "platform/stdlog/stdlog.h"

namespace stdlog {

class Capture {
 public:
  Capture() : saved_(Default().Output()), flags_(Default().Flags()) {
    Default().SetOutput(buf_);
    Default().SetFlags(0);
  }
  ~Capture() {
    Default().SetOutput(saved_);
    Default().SetFlags(flags_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // What was logged so far.
  std::string str() const { return buf_->str(); }
  void clear() { buf_->clear(); }

 private:
  std::shared_ptr<io::Buffer> buf_ = std::make_shared<io::Buffer>();
  std::shared_ptr<io::Writer> saved_;
  int flags_;
};

}  // namespace stdlog
