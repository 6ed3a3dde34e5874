/*
 * Exercises DialBridge through its sockets: a test connects to the served target as a gRPC channel
 * would, and the dial function it passed decides what happens to that connection. In the first
 * test the dial opens a stream between two multiplexer sessions joined by a socket pair, and bytes
 * are followed both ways. The others make the dial fail or wait until the bridge closes, and
 * expect the connected socket to reach its end of input.
 */
#include "lib/plugin/internal/grpcmux/bridge.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "lib/plugin/internal/grpcmux/socket_test_util.h"
#include "lib/streammux/session.h"
#include "lib/streammux/stream.h"
#include "platform/io/io.h"

namespace grpcmux {
namespace {

using sockettest::readSome;

std::shared_ptr<streammux::Config> quietConfig() {
  auto cfg = streammux::DefaultConfig();
  cfg->LogOutput = std::make_shared<io::Buffer>();
  // Keeps the sessions from sending periodic pings of their own during a test.
  cfg->EnableKeepAlive = false;
  return cfg;
}

// A plugin session and a host session over a socket pair.
struct sessionPair {
  sessionPair() {
    int fds[2];
    // Aborts because a gtest ASSERT cannot be used in a constructor.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    plugin = *streammux::Server(std::make_shared<streammux::FdConn>(fds[0]), quietConfig());
    host = *streammux::Client(std::make_shared<streammux::FdConn>(fds[1]), quietConfig());
  }
  ~sessionPair() {
    (void)plugin->Close();
    (void)host->Close();
  }
  std::shared_ptr<streammux::Session> plugin, host;
};

// Returns a descriptor the caller closes, or -1 when nothing listens at the target's path.
int connectTo(const std::string& target) {
  std::string path = target.substr(std::strlen("unix:"));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(DialBridge, EachConnectionIsCarriedByANewStream) {
  sessionPair p;
  std::string parent = ::testing::TempDir() + "bridge.XXXXXX";
  ASSERT_NE(::mkdtemp(parent.data()), nullptr);
  auto bridge = DialBridge::New(parent);
  ASSERT_TRUE(bridge.ok()) << bridge.error().Text();
  std::atomic<int> dials{0};
  auto served = (*bridge)->Serve([&](const context::Context&) -> errors::Result<std::shared_ptr<streammux::Conn>> {
    // Atomic, because the dial runs on a thread of the bridge, not on the test's.
    ++dials;
    auto s = p.plugin->Open();
    return s;
  });
  ASSERT_TRUE(served.ok()) << served.error().Text();
  const std::string* target = &served->target;
  ASSERT_EQ(target->rfind("unix:", 0), 0u);

  // The directory is private, and made in the given one.
  std::string path = target->substr(5);
  std::string dir = path.substr(0, path.rfind('/'));
  // For a target unix:P/zvmux-abc123/1.sock, dir is P/zvmux-abc123 and its parent P.
  EXPECT_EQ(dir.substr(0, dir.rfind('/')), parent);
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The plugin side is the session's server and opens even stream numbers, so 2 and then 4 show
  // that the second connection got a new stream.
  for (uint32_t want : {2u, 4u}) {
    int fd = connectTo(*target);
    ASSERT_GE(fd, 0);
    auto hs = p.host->AcceptStream();
    ASSERT_TRUE(hs.ok());
    EXPECT_EQ((*hs)->StreamID(), want);
    ASSERT_EQ(::write(fd, "ping", 4), 4);
    char buf[16];
    auto rr = (*hs)->Read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, rr.n), "ping");
    ASSERT_TRUE((*hs)->Write("pong").err.ok());
    EXPECT_EQ(readSome(fd), "pong");
    ::close(fd);
  }
  EXPECT_EQ(dials.load(), 2);
  // The socket goes with its handle.
  served->handle.reset();
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_LT(connectTo(*target), 0);
  (*bridge)->Close();
  // rmdir removes only an empty directory, so success means nothing was left behind.
  EXPECT_EQ(::rmdir(parent.c_str()), 0);  // the bridge took its directory with it
}

TEST(DialBridge, FailedDialClosesTheConnection) {
  auto bridge = DialBridge::New("");
  ASSERT_TRUE(bridge.ok());
  auto served = (*bridge)->Serve([](const context::Context&) -> errors::Result<std::shared_ptr<streammux::Conn>> {
    return errors::New("failed to knock before dialling client: refused");
  });
  ASSERT_TRUE(served.ok());
  int fd = connectTo(served->target);
  // Connecting succeeds even though the dial fails, since the kernel completes it from the listen
  // queue; the failure shows only as the end of input below.
  ASSERT_GE(fd, 0);
  EXPECT_EQ(readSome(fd), "");
  ::close(fd);
}

TEST(DialBridge, CloseEndsAWaitingDialAndRemovesTheDirectory) {
  auto bridge = DialBridge::New("");
  ASSERT_TRUE(bridge.ok());
  std::atomic<bool> waiting{false};
  auto served = (*bridge)->Serve([&](const context::Context& ctx) -> errors::Result<std::shared_ptr<streammux::Conn>> {
    // Set before blocking, so that Close is called while the dial is under way.
    waiting = true;
    ctx.Wait();  // as a dial waiting for the host's acknowledgement
    return ctx.Err();
  });
  ASSERT_TRUE(served.ok());
  int fd = connectTo(served->target);
  ASSERT_GE(fd, 0);
  // 4000 rounds of 5 ms wait about 20 seconds at most.
  for (int i = 0; i < 4000 && !waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(waiting);
  std::string path = served->target.substr(5);
  std::string dir = path.substr(0, path.rfind('/'));
  (*bridge)->Close();
  // Close cancels the dial's context and waits for its handler, which closes the socket when the
  // dial returns an error.
  EXPECT_EQ(readSome(fd), "");
  EXPECT_NE(::access(dir.c_str(), F_OK), 0);
  // The closed check comes first, so the null dial function is never called.
  EXPECT_FALSE((*bridge)->Serve(nullptr).ok());
  ::close(fd);
}

}  // namespace
}  // namespace grpcmux
