// Test support: a fresh temporary directory that is the working directory
// for the length of a scope.
//
// Example:
//   testutil::ScopedWorkDir wd("zvreader");
//   wd.Write("a/main.zvcomponent.vexl", "component \"db\" {}\n");
//   // ... relative paths now resolve inside wd.Path() ...
//
// The working directory is process-wide: tests that use this must not run
// threads that depend on it meanwhile.
#pragma once

#include <filesystem>
#include <string>

namespace testutil {

class ScopedWorkDir {
 public:
  // Makes <temp>/<prefix>-XXXXXX and switches to it; a failure stops the
  // test program.
  explicit ScopedWorkDir(const std::string& prefix);
  // Switches back and removes the directory with everything in it.
  ~ScopedWorkDir();
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

  // The directory, absolute and without links.
  const std::filesystem::path& Path() const { return dir_; }
  // Writes content to rel below the directory, making its parents.
  void Write(const std::filesystem::path& rel, const std::string& content) const;

 private:
  std::filesystem::path dir_, before_;
};

}  // namespace testutil
