// Feeds arbitrary bytes to the dependency lock file reader. It must not
// crash; what it accepts must write out to a file that reads back to the
// same locks (Load(Save(Load(x))) == Load(x)), and writing that again gives
// the same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/run_dir_util.h"
#include "internal/providers/lockfile.h"
#include "zorvath/configs/configs.h"

namespace {

// The lock file lives in the run's one directory.
const std::string& lockDir() { return fuzzutil::RunDir("zvlockfilefuzz"); }

providers::LoadResult load(std::string_view bytes) {
  std::ofstream(lockDir() + "/.zorvath.lock.vexl", std::ios::binary | std::ios::trunc) << bytes;
  configs::Files files;  // a new cache: the file is read again
  return providers::LoadLockFile(lockDir(), ".zorvath.lock.vexl", files);
}

bool same(const providers::LockFile& a, const providers::LockFile& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(i->first == j->first) || !(i->second->Version == j->second->Version) ||
        i->second->Hashes != j->second->Hashes)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto first = load(in);
  if (first.Diags.HasErrors() != (first.Locks == nullptr)) std::abort();  // an error gives no map, and only then
  if (!first.Locks) return 0;
  const std::string saved = first.Locks->Bytes();
  auto again = load(saved);
  if (!again.Locks || !again.Diags.empty()) std::abort();
  if (!same(*first.Locks, *again.Locks)) std::abort();
  if (again.Locks->Bytes() != saved) std::abort();
  return 0;
}
