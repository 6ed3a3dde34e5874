#include "lib/plugin/listener.h"
#include "tests/testutil/env.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace plugin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "listener.XXXXXX";
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

int connectTo(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), addr.sun_path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(ListenerTest, SocketModesAndRemovalOnClose) {
  struct Case {
    std::string group;
    unsigned mode;
  };
  for (const Case& c : {Case{"", 0600}, Case{std::to_string(::getgid()), 0660}}) {
    auto l = serverListener_unix(UnixSocketConfig{c.group, "", dir_, ""});
    ASSERT_TRUE(l.ok()) << l.error().Text();
    std::string path = (*l)->Address();
    EXPECT_EQ((*l)->Network(), "unix");
    EXPECT_THAT(path, StartsWith(dir_ + "/plugin"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.group;

    int client = connectTo(path);
    ASSERT_GE(client, 0);
    auto conn = (*l)->Accept();
    ASSERT_TRUE(conn.ok());
    EXPECT_GE(conn->fd(), 0);
    ::close(client);

    EXPECT_TRUE((*l)->Close().ok());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE((*l)->Close().Text().empty());  // a second close is quiet
    EXPECT_FALSE((*l)->Accept().ok());
  }
}

TEST_F(ListenerTest, CloseWakesABlockedAccept) {
  auto l = serverListener_unix(UnixSocketConfig{"", "", dir_, ""});
  ASSERT_TRUE(l.ok());
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)(*l)->Close();
  });
  auto conn = (*l)->Accept();
  closer.join();
  ASSERT_FALSE(conn.ok());
  EXPECT_THAT(conn.error().Text(), HasSubstr("use of closed network connection"));
}

TEST_F(ListenerTest, WithoutASocketDirectoryTheSocketGoesToTheTemporaryOne) {
  auto l = serverListener_unix(UnixSocketConfig{"", "", "", dir_});
  ASSERT_TRUE(l.ok()) << l.error().Text();
  EXPECT_THAT((*l)->Address(), StartsWith(dir_ + "/plugin"));
}

TEST_F(ListenerTest, Failures) {
  auto missing = serverListener_unix(UnixSocketConfig{"", "", "/nonexistent", ""});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "createtemp /nonexistent/plugin*: no such file or directory");

  auto unknown = serverListener_unix(UnixSocketConfig{"nosuchgroup", "", dir_, ""});
  ASSERT_FALSE(unknown.ok());
  EXPECT_THAT(unknown.error().Text(), StartsWith("failed to find gid from \"nosuchgroup\": "));
  // The failed listener takes its socket file with it.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST(UnixSocketConfig, FromEnvironment) {
  testutil::ScopedEnv group("PLUGIN_UNIX_SOCKET_GROUP", "wheel");
  testutil::ScopedEnv dir("PLUGIN_UNIX_SOCKET_DIR", "/run/x");
  testutil::ScopedEnv tmp("TMPDIR", "/var/tmp/y");
  UnixSocketConfig cfg = unixSocketConfigFromEnv();
  EXPECT_EQ(cfg.Group, "wheel");
  EXPECT_EQ(cfg.socketDir, "/run/x");
  EXPECT_EQ(cfg.TmpDir, "/var/tmp/y");
  EXPECT_EQ(cfg.TempDir, "");
}

}  // namespace
}  // namespace plugin
