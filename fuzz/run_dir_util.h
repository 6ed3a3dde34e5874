// The one temporary directory of a fuzz run, for targets whose readers take
// a file on the disk: made in TMPDIR (else /tmp) on first use and removed
// with what it holds when the run ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzutil {

// prefix names the directory ("zvlockfilefuzz" gives zvlockfilefuzz-XXXXXX).
inline const std::string& RunDir(const char* prefix) {
  struct dir {
    std::string path;
    explicit dir(const char* prefix) {
      const char* tmp = std::getenv("TMPDIR");
      path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
      if (::mkdtemp(path.data()) == nullptr) std::abort();
    }
    ~dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const dir d(prefix);
  return d.path;
}

}  // namespace fuzzutil
