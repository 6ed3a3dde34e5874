/*
 * Ends the program with a message, flushed first because abort need not flush.
 */
#include "lib/vexl/stop.h"

#include <cstdio>
#include <cstdlib>

namespace vexl {

void Stop(const char* msg) {
  std::fprintf(stderr, "%s\n", msg);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vexl
