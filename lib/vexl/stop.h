// The stop of a broken internal invariant: a caller used an operation of
// the language core on the wrong kind of argument.
#pragma once

namespace vexl {

// Writes msg and a line break to the standard error and aborts.
[[noreturn]] void Stop(const char* msg);

}  // namespace vexl
