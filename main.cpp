// The process entry of zvstacks.
#include <cstdlib>
#include <cstdio>

#include "internal/logging/logging.h"

int main() {
  logging::RouteStandardLog();
  const char* cookie = std::getenv("ZV_STACKS_MAGIC_COOKIE");
  if (cookie == nullptr || *cookie == '\0') {
    std::fputs(
        "This binary is a plugin. These are not meant to be executed directly.\n"
        "Please execute the program that consumes these plugins, which will\n"
        "load any plugins automatically\n",
        stderr);
    return 1;
  }
  return 0;
}
