// Helpers shared by this package's tests: a per-test directory tree and
// diagnostics as texts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/diagnostics/diagnostics.h"

namespace translatestate::testutil {

// A fresh private directory per test (real path, links resolved), removed
// afterwards, with helpers that lay out files, directories and links in it.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "translatestate-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = std::filesystem::canonical(tmpl).string();
  }
  void TearDown() override {
    std::error_code ec;
    // Give back any permission a test took away, so the tree can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      }
    }
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }

  // The absolute path of rel below the test's directory.
  std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
  void file(const std::string& rel, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << content;
  }
  void dir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
  // A symbolic link at rel whose text is target.
  void link(const std::string& rel, const std::string& target) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::filesystem::create_symlink(target, path(rel));
  }

  std::string root_;
};

inline bool runningAsRoot() { return ::geteuid() == 0; }

// The permission bits of path itself (links not followed).
inline unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The file-creation mask for the length of a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t m) : old_(::umask(m)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// "E: summary: detail" per entry ("W: ..." for warnings).
inline std::vector<std::string> Texts(const diagnostics::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    out.push_back(std::string(d->Severity() == diagnostics::Error ? "E" : "W") + ": " + d->Summary() + ": " +
                  d->Detail());
  }
  return out;
}

// The summaries alone.
inline std::vector<std::string> Summaries(const diagnostics::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d->Summary());
  return out;
}

// Whether every entry has neither subject nor context.
inline bool AllSourceless(const diagnostics::Diagnostics& diags) {
  for (const auto& d : diags) {
    if (d->Subject().has_value() || d->Context().has_value()) return false;
  }
  return true;
}

}  // namespace translatestate::testutil
