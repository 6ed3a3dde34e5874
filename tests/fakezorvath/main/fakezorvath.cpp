// A stand-in for the host executable, for tests of the version probe.
//
// Everything it does is set by its environment:
//   FAKEZORVATH_STDOUT  written to standard output as it is;
//   FAKEZORVATH_STDERR  written to standard error (noise the caller must ignore);
//   FAKEZORVATH_EXIT    the exit status (default 0);
//   FAKEZORVATH_SLEEP   seconds to sleep before writing anything (a hang);
//   FAKEZORVATH_RECORD  a file to which one line is appended per run: the
//                       working directory, then each argument, separated by
//                       tabs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* record = env("FAKEZORVATH_RECORD"); *record != '\0') {
    if (FILE* f = std::fopen(record, "a")) {
      char cwd[4096];
      std::string line = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?";
      for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  if (const char* s = env("FAKEZORVATH_SLEEP"); *s != '\0') ::sleep(static_cast<unsigned>(std::atoi(s)));
  std::fputs(env("FAKEZORVATH_STDERR"), stderr);
  std::fputs(env("FAKEZORVATH_STDOUT"), stdout);
  std::fflush(stdout);
  return std::atoi(env("FAKEZORVATH_EXIT"));
}
