// Helpers shared by this package's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/sourceaddrs/sourceaddrs.h"

namespace sourcebundle::testutil {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time apart, and the test name
  // separates tests within one. The directory is removed first in case an earlier run with the
  // same id left it behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sourcebundle-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates missing parent directories, so rel may name a nested file. An existing file is
  // truncated and keeps its mode.
  void write(const fs::path& rel, const std::string& content) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as "", the same as an empty one.
  std::string read(const fs::path& rel) {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

// Returns the standard output of a shell command. The exit status is not passed on, so a failed
// command shows only through its output.
inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A text that does not parse is recorded as a failure and gives a default value, because gtest's
// ASSERT macros cannot be used in a function that returns one.
inline sourceaddrs::RemotePackage remotePackage(const char* text) {
  auto p = sourceaddrs::ParseRemotePackage(text);
  EXPECT_TRUE(p.ok()) << text << ": " << p.error().Text();
  return p.ok() ? *p : sourceaddrs::RemotePackage();
}
inline sourceaddrs::RemoteSource remoteSource(const char* text) {
  auto p = sourceaddrs::ParseRemoteSource(text);
  EXPECT_TRUE(p.ok()) << text << ": " << p.error().Text();
  return p.ok() ? *p : sourceaddrs::RemoteSource();
}
inline zvaddr::ModulePackage modulePackage(const char* text) {
  auto p = sourceaddrs::ParseRegistryPackage(text);
  EXPECT_TRUE(p.ok()) << text << ": " << p.error().Text();
  return p.ok() ? *p : zvaddr::ModulePackage();
}
inline zvaddr::ComponentPackage componentPackage(const char* text) {
  auto p = sourceaddrs::ParseComponentPackage(text);
  EXPECT_TRUE(p.ok()) << text << ": " << p.error().Text();
  return p.ok() ? *p : zvaddr::ComponentPackage();
}
// Has no check of its own, so text must be a valid version.
inline sourceaddrs::Version version(const char* text) { return sourceaddrs::ParseVersion(text).value(); }

}  // namespace sourcebundle::testutil
