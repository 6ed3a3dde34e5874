/*
 * Runs the Unix socket listener against real sockets, checking file modes, cleanup, waking of a
 * blocked accept, the retry pause and the error texts. Fixture tests put their sockets in a fresh
 * directory, connect as a plain client and then accept; the kernel queues the connection, so one
 * thread can do both in turn. Tests where Accept has to block or pause add a second thread, and
 * the descriptor shortage runs in a forked child.
 */
#include "lib/plugin/listener.h"
#include "tests/testutil/env.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/timing/fake.h"
#include "tests/testutil/asleep.h"

namespace plugin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "listener.XXXXXX";
    // mkdtemp rewrites the X's in place, so the name is final only after this call; on failure
    // dir_ stays empty.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

// Returns a connected descriptor the caller must close, or -1. The path must leave room in
// sun_path for a final zero byte, which the zeroed addr supplies.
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
  // The process's own group can be set on a file without extra privilege, and its decimal id needs
  // no group name.
  for (const Case& c : {Case{"", 0600}, Case{std::to_string(::getgid()), 0660}}) {
    auto l = serverListener_unix(UnixSocketConfig{c.group, "", dir_, ""});
    ASSERT_TRUE(l.ok()) << l.error().Text();
    std::string path = (*l)->Address();
    EXPECT_EQ((*l)->Network(), "unix");
    EXPECT_THAT(path, StartsWith(dir_ + "/plugin"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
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
  std::atomic<pid_t> acceptor{0};
  bool sawBlocked = false;
  std::thread closer([&] {
    sawBlocked = testutil::AwaitAsleep(acceptor);  // closed once the accept is blocked
    (void)(*l)->Close();
  });
  // Until this store the closer sees 0. Publishing the id just before Accept ties the sleep it
  // waits for to this thread.
  acceptor = testutil::ThreadId();
  auto conn = (*l)->Accept();
  // The join also makes the plain bool sawBlocked safe to read below.
  closer.join();
  EXPECT_TRUE(sawBlocked) << "closed before the accept blocked";
  ASSERT_FALSE(conn.ok());
  EXPECT_THAT(conn.error().Text(), HasSubstr("use of closed network connection"));
}

// Run in a child: the descriptor limit is lowered until the listener
// pauses on the clock after an accept that found no free descriptor; then
// the limit is raised and the clock advanced (the connection is accepted),
// or the listener is closed (the pause ends without the clock).
TEST_F(ListenerTest, AnAcceptShortOfDescriptorsPausesOnTheClockUntilItTriesAgainOrCloses) {
  for (bool closeDuringPause : {false, true}) {
    // The descriptor limit belongs to the whole process, so only the child lowers it. The child
    // reports by exit status: 2 no listener, 3 no connection, 4 wrong outcome, 0 success.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      timing::FakeClock clock(std::chrono::system_clock::time_point{});
      auto l = serverListener_unix(UnixSocketConfig{"", "", dir_, ""}, clock);
      if (!l.ok()) ::_exit(2);
      int client = connectTo((*l)->Address());
      if (client < 0) ::_exit(3);
      // The undefined-behaviour checks of a virtual call need a descriptor
      // the first time they see a type: every call made below with the limit
      // low is made once before it.
      {
        timing::Clock& base = clock;
        auto cancelled = context::WithCancel(context::Context::Background());
        cancelled.cancel();
        (void)base.Sleep(cancelled.ctx, std::chrono::milliseconds(5));
        (void)clock.Waiters();
        (void)(*l)->Network();
      }
      std::atomic<int> got{-1};  // 1 accepted, 0 failed
      std::mutex mu;
      std::condition_variable cv;
      bool running = false, go = false;
      // Started under the normal limit and held until go is set, so that Accept first runs with
      // the limit lowered.
      std::thread acceptor([&] {
        std::unique_lock<std::mutex> lock(mu);
        running = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
        lock.unlock();
        got = (*l)->Accept().ok() ? 1 : 0;
      });
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return running; });
      }
      rlimit old{};
      ::getrlimit(RLIMIT_NOFILE, &old);
      // dup returns the lowest free number. If that is 9, descriptors 0 to 8 are in use, and a
      // limit of 9 allows only numbers below 9, so accept finds none. The hard limit stays as it
      // was, which lets the soft one be raised again.
      int next = ::dup(0);
      ::close(next);
      rlimit low{static_cast<rlim_t>(next), old.rlim_max};
      ::setrlimit(RLIMIT_NOFILE, &low);
      {
        std::lock_guard<std::mutex> lock(mu);
        go = true;
      }
      cv.notify_all();
      clock.BlockUntilWaiters(1);  // the accept failed and pauses on the clock
      // While the accept is pausing it must not have returned, so got is still -1.
      const bool early = got != -1;
      ::setrlimit(RLIMIT_NOFILE, &old);
      if (closeDuringPause) {
        (void)(*l)->Close();
      } else {
        // Exactly the first pause; the client is still queued, so the second try succeeds. In the
        // other branch the fake clock stands still and only Close can end the wait.
        clock.Advance(std::chrono::milliseconds(5));
      }
      acceptor.join();
      ::_exit(!early && got == (closeDuringPause ? 0 : 1) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to compare, so that case fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (closeDuringPause ? "closed during the pause" : "tried again");
  }
}

TEST_F(ListenerTest, WithoutASocketDirectoryTheSocketGoesToTheTemporaryOne) {
  // The last field is TmpDir, used because socketDir, the third, is empty.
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
  // No variable feeds TempDir, so it stays empty.
  EXPECT_EQ(cfg.TempDir, "");
}

}  // namespace
}  // namespace plugin
