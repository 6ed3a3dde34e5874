// Runs arbitrary bytes through the module inspector as the one file of an
// in-memory directory, so that whatever the current syntax refuses reaches
// the version-1 fallback and its decoder; the same tree is also decoded
// into a generic value at the root. The first byte picks the file's name:
// even for the native form ("main.zv"), odd for the JSON form
// ("main.zv.json"). Nothing may crash, hang or leak, and the inspector's
// promises must hold: the module is complete and carries the diagnostics
// it returns.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/vexl1/decode.h"
#include "lib/vexl1/parse.h"
#include "lib/zvconfig/load.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string src(reinterpret_cast<const char*>(data) + 1, size - 1);
  zvconfig::MemFS fs;
  fs.AddFile((data[0] & 1) != 0 ? "mod/main.zv.json" : "mod/main.zv", src);
  auto [mod, diags] = zvconfig::LoadModuleFromFilesystem(fs, "mod");
  if (mod.Path != "mod") fail("the module lost its directory");
  if (mod.Diagnostics.size() != diags.size()) fail("the module does not carry its diagnostics");

  if (auto file = vexl1::Parse(src); file.ok()) {
    vexl1::Value root;
    (void)vexl1::DecodeObject(&root, *file);  // an error is a fine outcome; a crash is not
  }
  return 0;
}
