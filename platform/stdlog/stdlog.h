// The standard line logger: a prefix, header flags and an output writer.
// Each call formats its message, puts the prefix and the header before it,
// adds a newline when the message lacks one, and hands the whole line to the
// output in one write under the logger's own lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/io/io.h"
#include "platform/text/format.h"

namespace stdlog {

// Header flags.
enum Flags : int {
  Ldate = 1 << 0,          // 2009/01/23
  Ltime = 1 << 1,          // 01:23:23
  Lmicroseconds = 1 << 2,  // 01:23:23.123123 (with Ltime)
  Llongfile = 1 << 3,      // full file name and line (positions passed by the caller)
  Lshortfile = 1 << 4,     // final file name element and line
  LUTC = 1 << 5,           // UTC instead of local time
  Lmsgprefix = 1 << 6,     // the prefix goes before the message, after the header
  LstdFlags = Ldate | Ltime,
};

class Logger {
 public:
  // A logger writing to out (shared; may be null until SetOutput).
  Logger(std::shared_ptr<io::Writer> out, std::string prefix, int flags);

  void SetOutput(std::shared_ptr<io::Writer> out);
  std::shared_ptr<io::Writer> Output() const;
  void SetPrefix(std::string prefix);
  std::string Prefix() const;
  void SetFlags(int flags);
  int Flags() const;

  // Writes one line made of s.
  errors::Error Output(std::string_view s);

  // These drop Output's error: a log line that cannot be written has nobody
  // to be reported to.
  template <class... A>
  void Printf(std::string_view format, const A&... args) {
    (void)Output(text::Sprintf(format, args...));
  }
  void Print(std::string_view s) { (void)Output(s); }
  void Println(std::string_view s) { (void)Output(s); }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<io::Writer> out_;
  std::string prefix_;
  int flags_;
};

// The process-wide standard logger. Starts writing to the process's standard
// error with the standard flags.
Logger& Default();

template <class... A>
void Printf(std::string_view format, const A&... args) {
  Default().Printf(format, args...);
}
inline void Print(std::string_view s) { (void)Default().Output(s); }  // as Logger::Print

}  // namespace stdlog
