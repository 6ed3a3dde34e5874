// Feeds arbitrary bytes to the version readers: the pin file reader, the
// host probe's output reader and the constraint list parser. None may
// crash; an accepted constraint list must print a text that parses back to
// the same list, and a pin that parses gives no diagnostic.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/run_dir_util.h"
#include "internal/version/version.h"
#include "platform/semver/semver.h"
#include "zorvath/version.h"

namespace {

// The pin file lives in the run's one directory.
const std::string& pinDir() { return fuzzutil::RunDir("zvversionfuzz"); }

void pin(std::string_view in) {
  std::ofstream(pinDir() + "/.zorvath-version", std::ios::binary | std::ios::trunc) << in;
  auto [v, diags] = version::Ensure(pinDir(), "/.zorvath-version");
  if (!diags.empty() && !(v == semver::Version{})) std::abort();  // a failure gives the zero version
}

void constraints(std::string_view in) {
  auto cs = semver::ParseConstraints(in);
  if (!cs.ok()) return;
  std::string text = semver::String(*cs);
  auto again = semver::ParseConstraints(text);
  if (!again.ok() || semver::String(*again) != text) std::abort();
  auto set = semver::MeetingConstraints(*cs);
  for (const auto& c : *cs) (void)set.Has(c.Boundary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: pin(in); break;
    case 1: (void)zorvath::versionFromOutput(in); break;
    default: constraints(in); break;
  }
  return 0;
}
