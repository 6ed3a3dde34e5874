/*
 * Checks both directions of the child's isolation: a permission bit that root would pass over
 * stops it, while its returned text and the files it makes reach the parent. Each test works in
 * its own temporary directory, so the relative paths mean the same in parent and child.
 */
#include "tests/testutil/unprivileged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/testutil/workdir.h"

namespace {

// The create that a read-only directory refuses: its errno's text, or "".
std::string createIn(const std::string& dir) {
  int fd = ::open((dir + "/new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink((dir + "/new").c_str());
  return "";
}

TEST(RunUnprivileged, AReadOnlyDirectoryRefusesTheChildWhateverTheUser) {
  testutil::ScopedWorkDir wd("unprivileged");
  ASSERT_EQ(::mkdir("ro", 0755), 0);
  // Without a write bit even the owner is refused, unless a capability overrides it.
  ASSERT_EQ(::chmod("ro", 0555), 0);
  auto got = testutil::RunUnprivileged([] { return createIn("ro"); });
  ::chmod("ro", 0755);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(*got, std::strerror(EACCES));
}

TEST(RunUnprivileged, GivesBackWhatTheBodyReturnedAndKeepsItsFiles) {
  testutil::ScopedWorkDir wd("unprivileged");
  auto got = testutil::RunUnprivileged([] {
    int fd = ::open("made", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    // The explicit length, 4 + 1 + 1 + 16 = 22, carries the text past its zero byte.
    return std::string("done\n\0with a zero byte", 22);
  });
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(*got, std::string("done\n\0with a zero byte", 22));
  EXPECT_EQ(::access("made", F_OK), 0);
}

}  // namespace
