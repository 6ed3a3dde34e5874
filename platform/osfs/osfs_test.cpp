/*
 * Checks the reading, walking and link-handling calls of osfs on real files, comparing results and
 * exact error texts. The fixture makes a scratch directory before a test body runs and removes it
 * afterwards, so tests share no files. The tree under test is its subdirectory "root"; files
 * placed beside "root" play the outside that a Root must not reach. Confinement is checked twice
 * with similar names, once through Root and once through the fallback that works on real paths,
 * because the two treat absolute links differently.
 */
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
    // The process id keeps parallel runs apart, and the test name keeps tests of one process
    // apart.
    dir_ = fs::temp_directory_path() /
           ("osfs-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by a run that died could carry the same name.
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
  // "a" and "a.txt" are chosen to tell two orders apart. Names are sorted within one directory, so
  // "/a/z" comes before "/a.txt"; sorting whole paths would put "/a.txt" first, because '.' (0x2E)
  // is below '/' (0x2F).
  write(dir_ / "root" / "b", "");
  write(dir_ / "root" / "a.txt", "");
  write(dir_ / "root" / "a" / "z", "");
  write(dir_ / "root" / "skip" / "x", "");
  fs::create_directory_symlink(dir_ / "root" / "a", dir_ / "root" / "c");
  std::vector<std::string> seen;
  std::string root = (dir_ / "root").string();
  auto err = Walk(root, [&](const std::string& path, const FileInfo* info, const errors::Error& e) -> errors::Error {
    // This must come before info is used, since info may be null when an error is passed.
    if (!e.ok()) return e;
    seen.push_back(path.substr(root.size()) + (info->IsSymlink() ? "@" : ""));
    // The path is recorded before SkipDir is returned, so "/skip" is in the expected list and
    // "/skip/x" is not.
    if (info->IsDir() && info->Name == "skip") return SkipDir;
    return nullptr;
  });
  ASSERT_TRUE(err.ok()) << err.Text();
  // The empty string is root itself with its own prefix cut off. "/c@" has no "/c/z" after it,
  // which shows the link was not entered.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "/a", "/a/z", "/a.txt", "/b", "/c@", "/skip"}));
}

TEST_F(OsfsTest, RootConfinesNames) {
  write(dir_ / "root" / "in.txt", "inside");
  write(dir_ / "out.txt", "outside");
  fs::create_symlink("in.txt", dir_ / "root" / "rel-in");
  fs::create_symlink("../out.txt", dir_ / "root" / "rel-out");
  // The target lies inside root, but the link is absolute and so still counts as leading out.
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
  // Only the last element is left unfollowed, so a link that leads out can be examined though it
  // cannot be read.
  EXPECT_TRUE(root->Lstat("rel-out")->IsSymlink());
}

TEST_F(OsfsTest, FallbackConfinesNames) {
  write(dir_ / "root" / "sub" / "in.txt", "inside");
  write(dir_ / "out.txt", "outside");
  fs::create_symlink("sub/in.txt", dir_ / "root" / "rel-in");
  fs::create_symlink("../out.txt", dir_ / "root" / "rel-out");
  // Here the escape happens in a middle element: "up/out.txt" passes through a link to the parent
  // directory.
  fs::create_symlink(dir_, dir_ / "root" / "up");
  int dirfd = ::open((dir_ / "root").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirfd, 0);
  for (const char* name : {"sub/in.txt", "rel-in"}) {
    auto fd = detail::openBeneathResolved(dirfd, name, O_RDONLY, 0);
    ASSERT_TRUE(fd.ok()) << name << ": " << fd.error().Text();
    // File takes over the descriptor and closes it at the end of the round.
    File f(*fd);
    char buf[16];
    EXPECT_EQ(f.Read(buf, sizeof buf).n, 6u) << name;
  }
  // "sub/../../out.txt" goes down one level and up two, ending beside root.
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

TEST_F(OsfsTest, ReadDirTellsRealDirectoriesFromLinksToThem) {
  write(dir_ / "root" / "b.txt", "");
  write(dir_ / "root" / "a" / "z", "");
  fs::create_directory_symlink(dir_ / "root" / "a", dir_ / "root" / "c");
  auto entries = ReadDir((dir_ / "root").string());
  ASSERT_TRUE(entries.ok()) << entries.error().Text();
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& e : *entries) got.emplace_back(e.Name, e.IsDir);
  // "c" leads to a directory but is listed as false, because the link itself is what counts.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"a", true}, {"b.txt", false}, {"c", false}}));
  EXPECT_EQ(ReadDir((dir_ / "nope").string()).error().Text(),
            "open " + (dir_ / "nope").string() + ": no such file or directory");
}

TEST_F(OsfsTest, OpenRegularRefusesWhatIsNoFileWithoutWaiting) {
  write(dir_ / "root" / "f", "data");
  fs::create_symlink(dir_ / "root" / "f", dir_ / "root" / "link");
  ASSERT_EQ(::mkfifo((dir_ / "root" / "fifo").c_str(), 0600), 0);
  for (const char* name : {"f", "link"}) {
    auto f = OpenRegular((dir_ / "root" / name).string());
    ASSERT_TRUE(f.ok()) << name << ": " << f.error().Text();
    char buf[8];
    EXPECT_EQ(f->Read(buf, sizeof buf).n, 4u) << name;
  }
  // A FIFO without a writer would block a plain open forever.
  for (const char* name : {"fifo", ""}) {
    // Joining the empty name gives "root/", so this round asks for the directory itself.
    auto f = OpenRegular((dir_ / "root" / name).string());
    ASSERT_FALSE(f.ok()) << name;
    // OpenRegular returns the bare error, so plain equality holds; the whole-file readers wrap it
    // with the path.
    EXPECT_EQ(f.error(), ErrNotRegular) << name;
  }
  EXPECT_TRUE(errors::Is(OpenRegular((dir_ / "nope").string()).error(), errors::ErrNotExist));
}

TEST_F(OsfsTest, MkdirAllMakesParentsAndSymlinkNeverReplaces) {
  std::string root = (dir_ / "root").string();
  ASSERT_TRUE(MkdirAll(root + "/a/b/c", 0755).ok());
  ASSERT_TRUE(MkdirAll(root + "/a/b", 0755).ok());  // already there
  write(dir_ / "root" / "a" / "b" / "c" / "f", "data");
  ASSERT_TRUE(Symlink("missing", root + "/dangling").ok());
  // A link with a missing target still occupies its name.
  EXPECT_EQ(Symlink("x", root + "/dangling").Text(), "symlink x " + root + "/dangling: file exists");
  // The error names the element in the way, "f", and not the longer path asked for.
  EXPECT_EQ(MkdirAll(root + "/a/b/c/f/g", 0755).Text(), "mkdir " + root + "/a/b/c/f: not a directory");
}

TEST_F(OsfsTest, PathHelpers) {
  auto abs = Abs("x/../y");
  ASSERT_TRUE(abs.ok());
  // Cleaning is lexical: "x/.." cancels out although no "x" exists.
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
