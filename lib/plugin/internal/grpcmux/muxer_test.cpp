/*
 * Runs a GRPCServerMuxer against a fake listener built on socket pairs, with a real streammux
 * client session playing the host. The fixture starts the muxer in SetUp, so its set-up thread is
 * already waiting in AcceptConn, or about to, when a test body begins; the test then connects a
 * host, makes the listener fail, or advances the fake clock. Errors are checked by their text, and
 * log lines through a buffer that the muxer's logger writes to.
 */
#include "lib/plugin/internal/grpcmux/muxer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "lib/plugin/internal/grpcmux/socket_test_util.h"
#include "platform/io/io.h"
#include "platform/timing/fake.h"

namespace grpcmux {
namespace {

using sockettest::readSome;

using namespace std::chrono_literals;

// A socket listener fed by the test: each connect() makes a socket pair
// and queues its one end for AcceptConn.
class testListener : public SocketListener {
 public:
  errors::Result<std::shared_ptr<streammux::Conn>> AcceptConn() override {
    std::unique_lock<std::mutex> lock(mu_);
    // Counts calls, not connections handed out, so a second call that only blocks would show up
    // too.
    ++accepts_;
    cv_.wait(lock, [&] { return closed_ || failWith_ || !q_.empty(); });
    // A set failure wins over a closed listener, and both win over queued connections.
    if (failWith_) return *failWith_;
    if (closed_) return errors::New("use of closed network connection");
    int fd = q_.front();
    q_.pop_front();
    return std::shared_ptr<streammux::Conn>(std::make_shared<streammux::FdConn>(fd));
  }
  errors::Error Close() override {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    cv_.notify_all();
    return nullptr;
  }
  std::string Network() const override { return "unix"; }
  std::string Address() const override { return "/tmp/plugin-test"; }

  // The host's end of a new connection.
  int connect() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    std::lock_guard<std::mutex> lock(mu_);
    // The queue owns this end until AcceptConn pops it; the destructor closes those never popped.
    // The other end belongs to the caller.
    q_.push_back(fds[0]);
    cv_.notify_all();
    return fds[1];
  }
  void fail(errors::Error err) {
    std::lock_guard<std::mutex> lock(mu_);
    failWith_ = std::move(err);
    cv_.notify_all();
  }
  int accepts() {
    std::lock_guard<std::mutex> lock(mu_);
    return accepts_;
  }
  bool closed() {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }
  ~testListener() override {
    for (int fd : q_) ::close(fd);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int> q_;
  bool closed_ = false;
  std::optional<errors::Error> failWith_;
  int accepts_ = 0;
};

class MuxerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvlog::LoggerOptions opts;
    opts.Name = "plugin";
    opts.Level = qvlog::Level::Trace;
    opts.Output = log;
    opts.DisableTime = true;
    logger = qvlog::New(opts);
    // Starts the set-up thread, which logs and calls AcceptConn at once, so logger and ln must be
    // ready before this line.
    muxer = std::make_unique<GRPCServerMuxer>(logger, ln, clock);
  }
  void TearDown() override {
    if (host) (void)host->Close();
    muxer.reset();
  }
  // The host connects and speaks the client side.
  void connectHost() {
    auto cfg = streammux::DefaultConfig();
    // The client's own lines go to a separate buffer and stay out of log, which the tests search.
    cfg->LogOutput = std::make_shared<io::Buffer>();
    cfg->EnableKeepAlive = false;
    auto s = streammux::Client(std::make_shared<streammux::FdConn>(ln->connect()), cfg);
    ASSERT_TRUE(s.ok());
    host = *s;
  }

  // The set-up's wait never ends unless a test advances this clock.
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  // Declared after clock and before muxer; members are destroyed in reverse order, so the clock
  // outlives the muxer that refers to it.
  std::shared_ptr<io::Buffer> log = std::make_shared<io::Buffer>();
  qvlog::LoggerPtr logger;
  std::shared_ptr<testListener> ln = std::make_shared<testListener>();
  std::unique_ptr<GRPCServerMuxer> muxer;
  std::shared_ptr<streammux::Session> host;
};

TEST_F(MuxerTest, HostStreamsBecomeBridgedConnections) {
  connectHost();
  auto hs = host->OpenStream();
  ASSERT_TRUE(hs.ok());
  auto fd = muxer->Accept();
  ASSERT_TRUE(fd.ok()) << fd.error().Text();
  EXPECT_NE(log->str().find("[DEBUG] plugin: sending conn to default listener"), std::string::npos) << log->str();

  // Both directions carry bytes.
  ASSERT_TRUE((*hs)->Write("from host").err.ok());
  EXPECT_EQ(readSome(*fd), "from host");
  ASSERT_EQ(::write(*fd, "from plugin", 11), 11);
  char buf[64];
  auto rr = (*hs)->Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, rr.n), "from plugin");

  // The end of the server's output is a FIN; the host's FIN ends the input.
  ::shutdown(*fd, SHUT_WR);
  // Only the plugin's sending side was shut, so the host reads the end of the stream while its own
  // direction stays open until its Close below.
  rr = (*hs)->Read(buf, sizeof buf);
  EXPECT_EQ(rr.n, 0u);
  EXPECT_TRUE(errors::Is(rr.err, errors::ErrEOF)) << rr.err.Text();
  (void)(*hs)->Close();
  EXPECT_EQ(readSome(*fd), "");
  ::close(*fd);
}

TEST_F(MuxerTest, ResetStreamClosesTheBridge) {
  connectHost();
  auto hs = host->OpenStream();
  ASSERT_TRUE(hs.ok());
  auto fd = muxer->Accept();
  ASSERT_TRUE(fd.ok());
  // A session end shuts the bridge down completely: reads end, writes fail.
  (void)host->Close();
  // An empty string means end of stream; a bridge left open would give "<nothing>" after the 20 s
  // poll.
  EXPECT_EQ(readSome(*fd), "");
  ::close(*fd);
}

TEST_F(MuxerTest, DialOpensEvenStreamsAndOnlyOneConnectionIsAccepted) {
  connectHost();
  // The muxer is the server side of the session, whose own streams are numbered 2, 4, 6; the host
  // must see the same number on the stream it accepts.
  for (uint32_t want : {2u, 4u, 6u}) {
    auto c = muxer->Dial();
    ASSERT_TRUE(c.ok()) << c.error().Text();
    auto s = std::dynamic_pointer_cast<streammux::Stream>(*c);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->StreamID(), want);
    auto hs = host->AcceptStream();
    ASSERT_TRUE(hs.ok());
    EXPECT_EQ((*hs)->StreamID(), want);
  }
  int second = ln->connect();  // never served
  // Leaves time for a wrong second AcceptConn call to happen; the count stays at the one call made
  // by the set-up.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ln->accepts(), 1);
  ::close(second);
}

TEST_F(MuxerTest, HostClosingTheConnectionEndsAccept) {
  connectHost();
  (void)host->Close();
  host.reset();
  // Accept comes before Dial on purpose: once it has returned the end of the connection, the
  // session is known to be over and Dial's error text is settled.
  auto fd = muxer->Accept();
  ASSERT_FALSE(fd.ok());
  EXPECT_TRUE(errors::Is(fd.error(), errors::ErrEOF)) << fd.error().Text();
  auto d = muxer->Dial();
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().Text(), "error dialling new server stream: session shutdown");
}

TEST_F(MuxerTest, NoHostTimesOutAndCloseRemovesTheListener) {
  auto closing = std::async(std::launch::async, [&] { return muxer->Close(); });
  // Close must have computed its deadline before the clock moves. Advancing earlier would put the
  // deadline five seconds past the new time, and closing.get() would never return.
  clock.BlockUntilWaiters(1);
  clock.Advance(sessionWait);
  auto err = closing.get();
  EXPECT_EQ(err.Text(), "timed out waiting for connection to be established");
  EXPECT_TRUE(ln->closed());
  // The set-up has ended with the listener's error: one caller gets it.
  auto first = muxer->Accept();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().Text(), "error establishing streammux session: use of closed network connection");
  auto second = muxer->Dial();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().Text(), "no connection established and no error received");
}

TEST_F(MuxerTest, FailedSetUpIsReportedOnce) {
  // May run before or after the set-up thread enters AcceptConn; the wait there checks failWith_
  // first, so both orders give the same error.
  ln->fail(errors::New("accept failed"));
  auto first = muxer->Accept();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().Text(), "error establishing streammux session: accept failed");
  auto second = muxer->Accept();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().Text(),
            "error establishing streammux session: no connection established and no error received");
  EXPECT_NE(log->str().find("[DEBUG] plugin: accepting initial connection: addr=/tmp/plugin-test"),
            std::string::npos)
      << log->str();
}

TEST_F(MuxerTest, SessionLinesBecomeEntriesOfTheSubLogger) {
  int raw = ln->connect();
  // Data for a stream nobody opened: the session logs a warning and goes on.
  streammux::header h;
  // Announces 3 bytes for stream 9, matching the "abc" appended below.
  h.encode(streammux::typeData, 0, 9, 3);
  std::string frame(reinterpret_cast<const char*>(h.data()), streammux::headerSize);
  frame += "abc";
  ASSERT_EQ(::write(raw, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  auto found = [&] {
    return log->str().find("[WARN]  plugin.streammux: streammux: Discarding data for stream: 9") != std::string::npos;
  };
  // The session reads the frame on its own time, so the test polls in real time for up to 2000 x 5
  // ms = 10 s.
  for (int i = 0; i < 2000 && !found(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(found()) << log->str();
  EXPECT_NE(log->str().find("[DEBUG] plugin: initial server connection accepted: addr=/tmp/plugin-test"),
            std::string::npos);
  ::close(raw);
}

TEST(SessionConfig, DefaultsWithTheSubLogger) {
  auto cfg = sessionConfig(qvlog::New());
  EXPECT_EQ(cfg->AcceptBacklog, 256);
  EXPECT_TRUE(cfg->EnableKeepAlive);
  EXPECT_EQ(cfg->KeepAliveInterval, 30s);
  EXPECT_EQ(cfg->ConnectionWriteTimeout, 10s);
  EXPECT_EQ(cfg->MaxStreamWindowSize, 262144u);
  EXPECT_EQ(cfg->StreamOpenTimeout, 75s);
  EXPECT_EQ(cfg->StreamCloseTimeout, 5min);
  // The logger alone takes the session's lines; VerifyConfig below accepts a configuration with a
  // Logger and no LogOutput.
  EXPECT_FALSE(cfg->LogOutput);
  EXPECT_TRUE(cfg->Logger);
  EXPECT_TRUE(streammux::VerifyConfig(*cfg).ok());
}

}  // namespace
}  // namespace grpcmux
