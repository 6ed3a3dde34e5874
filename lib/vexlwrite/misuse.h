// Misuse of the writer by its caller (an unknown value handed to the token
// generator, a relative traversal given where an absolute one is needed, ...)
// is a programming error. It is raised as a Misuse exception carrying the
// fixed message rather than stopping the process, so that the command that
// made the call can catch it at its boundary and report it as its own error
// while every other command in the process goes on.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/errors/errors.h"

namespace vexlwrite {

class Misuse : public std::logic_error {
 public:
  explicit Misuse(const std::string& message) : std::logic_error(message) {}
};

// Raises Misuse with the message.
[[noreturn]] inline void raiseMisuse(const std::string& message) { throw Misuse(message); }

// Runs fn and gives its result, or the Misuse it raised as an error whose
// text is the fixed message. fn returns a value (not void).
template <class F>
auto CatchMisuse(F&& fn) -> errors::Result<decltype(fn())> {
  try {
    return std::forward<F>(fn)();
  } catch (const Misuse& e) {
    return errors::New(e.what());
  }
}

}  // namespace vexlwrite
