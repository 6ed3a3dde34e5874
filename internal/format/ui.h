// Line-oriented console output: each message is written as its text and
// then a line break.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/io/io.h"

namespace format {

class Ui {
 public:
  virtual ~Ui() = default;
  // The message and a line break to the output writer.
  virtual void Output(std::string_view message) = 0;
  // The message and a line break to the error writer.
  virtual void Error(std::string_view message) = 0;
};

// The plain console output over three streams. Writes are two calls on the
// writer (the text, then "\n"); write errors are dropped.
class BasicUi : public Ui {
 public:
  std::shared_ptr<io::Reader> Reader;  // left unset by the commands
  std::shared_ptr<io::Writer> Writer;
  // Error messages go to Writer when this is unset.
  std::shared_ptr<io::Writer> ErrorWriter;

  void Output(std::string_view message) override;
  void Error(std::string_view message) override;
};

// Holds one lock for the length of each operation of the wrapped output, so
// a text and its line break are never split by another message.
class ConcurrentUi : public Ui {
 public:
  explicit ConcurrentUi(std::shared_ptr<Ui> ui) : Wrapped(std::move(ui)) {}
  void Output(std::string_view message) override;
  void Error(std::string_view message) override;

  std::shared_ptr<Ui> Wrapped;

 private:
  std::mutex mu_;
};

}  // namespace format
