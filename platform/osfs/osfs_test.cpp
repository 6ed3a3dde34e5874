#include "platform/osfs/osfs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace osfs {
namespace {

namespace fs = std::filesystem;

class OsfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("osfs-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
  }
  fs::path dir_;
};

TEST_F(OsfsTest, WalkOrderWithoutFollowingLinks) {
  write(dir_ / "root" / "b", "");
  write(dir_ / "root" / "a.txt", "");
  write(dir_ / "root" / "a" / "z", "");
  write(dir_ / "root" / "skip" / "x", "");
  fs::create_directory_symlink(dir_ / "root" / "a", dir_ / "root" / "c");
  std::vector<std::string> seen;
  std::string root = (dir_ / "root").string();
  auto err = Walk(root, [&](const std::string& path, const FileInfo* info, const errors::Error& e) -> errors::Error {
    if (e) return e;
    seen.push_back(path.substr(root.size()) + (info->IsSymlink() ? "@" : ""));
    if (info->IsDir() && info->Name == "skip") return SkipDir;
    return nullptr;
  });
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(seen, (std::vector<std::string>{"", "/a", "/a/z", "/a.txt", "/b", "/c@", "/skip"}));
}

TEST_F(OsfsTest, RootConfinesNames) {
  write(dir_ / "root" / "in.txt", "inside");
  write(dir_ / "out.txt", "outside");
  fs::create_symlink("in.txt", dir_ / "root" / "rel-in");
  fs::create_symlink("../out.txt", dir_ / "root" / "rel-out");
  fs::create_symlink(dir_ / "root" / "in.txt", dir_ / "root" / "abs-in");
  auto root = Root::Open((dir_ / "root").string());
  ASSERT_TRUE(root.ok()) << root.error().Text();
  EXPECT_EQ(*root->ReadFile("in.txt"), "inside");
  EXPECT_EQ(*root->ReadFile("rel-in"), "inside");
  for (const char* name : {"rel-out", "abs-in", "../out.txt", "/etc/hostname"}) {
    auto r = root->ReadFile(name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().Text(), std::string("openat ") + name + ": path escapes from parent");
  }
  EXPECT_TRUE(errors::Is(root->ReadFile("missing").error(), errors::ErrNotExist));
  EXPECT_TRUE(root->Lstat("rel-out")->IsSymlink());
}

TEST_F(OsfsTest, FallbackConfinesNames) {
  write(dir_ / "root" / "sub" / "in.txt", "inside");
  write(dir_ / "out.txt", "outside");
  fs::create_symlink("sub/in.txt", dir_ / "root" / "rel-in");
  fs::create_symlink("../out.txt", dir_ / "root" / "rel-out");
  fs::create_symlink(dir_, dir_ / "root" / "up");
  int dirfd = ::open((dir_ / "root").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirfd, 0);
  for (const char* name : {"sub/in.txt", "rel-in"}) {
    auto fd = detail::openBeneathResolved(dirfd, name, O_RDONLY, 0);
    ASSERT_TRUE(fd.ok()) << name << ": " << fd.error().Text();
    File f(*fd);
    char buf[16];
    EXPECT_EQ(f.Read(buf, sizeof buf).n, 6u) << name;
  }
  for (const char* name : {"rel-out", "../out.txt", "/etc/hostname", "up/out.txt", "sub/../../out.txt"}) {
    auto fd = detail::openBeneathResolved(dirfd, name, O_RDONLY, 0);
    ASSERT_FALSE(fd.ok()) << name;
    EXPECT_EQ(fd.error().Text(), std::string("openat ") + name + ": path escapes from parent");
  }
  // The link itself, not its target, with O_NOFOLLOW.
  auto link = detail::openBeneathResolved(dirfd, "rel-out", O_PATH | O_NOFOLLOW, 0);
  ASSERT_TRUE(link.ok()) << link.error().Text();
  ::close(*link);
  ::close(dirfd);
}

TEST_F(OsfsTest, WriteFileReplace) {
  auto root = Root::Open((dir_ / "root").string());
  ASSERT_TRUE(root.ok());
  ASSERT_FALSE(root->WriteFileReplace("f", "one", 0600));
  ASSERT_FALSE(root->WriteFileReplace("f", "two", 0600));
  EXPECT_EQ(*root->ReadFile("f"), "two");
  EXPECT_EQ(root->Lstat("f")->Perm() & 0700, 0600u);
  EXPECT_TRUE(root->WriteFileReplace("../f", "x", 0600));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "root"), fs::directory_iterator()), 1);
}

TEST_F(OsfsTest, PathHelpers) {
  auto abs = Abs("x/../y");
  ASSERT_TRUE(abs.ok());
  EXPECT_EQ(*abs, fs::current_path().string() + "/y");
  fs::create_symlink("target-text", dir_ / "l");
  EXPECT_EQ(*Readlink((dir_ / "l").string()), "target-text");
  EXPECT_EQ(Lstat((dir_ / "nope").string()).error().Text(), "lstat " + (dir_ / "nope").string() + ": no such file or directory");
  auto names = ReadDirNames(dir_.string());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"l", "root"}));
}

}  // namespace
}  // namespace osfs
