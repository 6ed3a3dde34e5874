/*
 * Makes a uniquely named temporary directory, enters it, and on destruction returns to the
 * previous directory before deleting the tree.
 */
#include "tests/testutil/workdir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testutil {

namespace fs = std::filesystem;

ScopedWorkDir::ScopedWorkDir(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("testutil: mkdtemp");
    std::abort();
  }
  dir_ = fs::canonical(tmpl);
  before_ = fs::current_path();
  fs::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
  // The error_code overloads report a failed step here instead of throwing out of the destructor,
  // and removal is still tried.
  std::error_code ec;
  fs::current_path(before_, ec);
  fs::remove_all(dir_, ec);
}

void ScopedWorkDir::Write(const fs::path& rel, const std::string& content) const {
  fs::path p = dir_ / rel;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

}  // namespace testutil
