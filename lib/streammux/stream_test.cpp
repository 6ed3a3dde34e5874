#include "lib/streammux/stream.h"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/streammux/session.h"
#include "lib/streammux/session_test_util.h"
#include "platform/timing/fake.h"

namespace streammux {
namespace {

using streammux::testutil::eventually;
using streammux::testutil::socketPair;
using streammux::testutil::testConfig;

std::string readAll(Stream& s) {
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    auto rr = s.Read(buf.data(), buf.size());
    out.append(buf.data(), rr.n);
    if (!rr.err.ok()) {
      EXPECT_EQ(rr.err, errors::ErrEOF) << rr.err.Text();
      return out;
    }
  }
}

std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17) >> 3);
  return s;
}

// Our server session against a client session of our own.
class PairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [a, b] = socketPair();
    auto serverConfig = testConfig(serverLog);
    auto clientConfig = testConfig(clientLog);
    configure(*serverConfig);
    configure(*clientConfig);
    auto s = Server(std::make_shared<FdConn>(a), serverConfig);
    auto c = Client(std::make_shared<FdConn>(b), clientConfig);
    ASSERT_TRUE(s.ok() && c.ok());
    server = *s;
    client = *c;
  }
  void TearDown() override {
    (void)server->Close();
    (void)client->Close();
    // Window updates may still arrive for streams the other side finished
    // ("frame for missing stream"); nothing worse may be logged.
    EXPECT_EQ(serverLog->str().find("[ERR]"), std::string::npos) << serverLog->str();
    EXPECT_EQ(clientLog->str().find("[ERR]"), std::string::npos) << clientLog->str();
  }
  // A stream the client opens and the server accepts.
  std::pair<std::shared_ptr<Stream>, std::shared_ptr<Stream>> pair() {
    auto c = client->OpenStream();
    auto s = server->AcceptStream();
    EXPECT_TRUE(c.ok() && s.ok());
    return {*c, *s};
  }

  // Changes to the configuration of both sessions.
  virtual void configure(Config&) {}

  std::shared_ptr<io::Buffer> serverLog = std::make_shared<io::Buffer>();
  std::shared_ptr<io::Buffer> clientLog = std::make_shared<io::Buffer>();
  std::shared_ptr<Session> server;
  std::shared_ptr<Session> client;
};

// The same pair on a clock the test moves.
class FakeClockPairTest : public PairTest {
 protected:
  void configure(Config& c) override {
    c.Clock = &fake;
    // No open timer waits on the clock: one that waits is the test's reader.
    c.StreamOpenTimeout = Duration::zero();
  }
  timing::FakeClock fake{std::chrono::system_clock::time_point{}};
};

TEST_F(PairTest, HalfCloseInEachDirection) {
  auto [c, s] = pair();
  ASSERT_TRUE(c->Write("request").err.ok());
  (void)c->Close();
  EXPECT_EQ(c->Write("more").err, ErrStreamClosed);
  EXPECT_EQ(readAll(*s), "request");
  // After the peer's FIN this side still writes; the closed side still reads.
  ASSERT_TRUE(s->Write("response").err.ok());
  (void)s->Close();
  EXPECT_EQ(readAll(*c), "response");
  EXPECT_TRUE(eventually([&] { return server->NumStreams() == 0 && client->NumStreams() == 0; }));
}

TEST_F(PairTest, FlowControlCarriesLargeTransfersBothWays) {
  auto [c, s] = pair();
  std::string up = pattern(3 << 20, 1), down = pattern(5 << 20, 2);
  auto w1 = std::async(std::launch::async, [&, c = c] {
    auto wr = c->Write(up);
    (void)c->Close();
    return wr;
  });
  auto w2 = std::async(std::launch::async, [&, s = s] {
    auto wr = s->Write(down);
    (void)s->Close();
    return wr;
  });
  auto r1 = std::async(std::launch::async, [&, s = s] { return readAll(*s); });
  std::string gotDown = readAll(*c);
  EXPECT_TRUE(gotDown == down);
  EXPECT_TRUE(r1.get() == up);
  EXPECT_EQ(w1.get().n, up.size());
  EXPECT_EQ(w2.get().n, down.size());
}

TEST_F(PairTest, ManyConcurrentStreamsEcho) {
  constexpr int kStreams = 40;
  std::vector<std::future<void>> echoes;
  for (int i = 0; i < kStreams; ++i) {
    echoes.push_back(std::async(std::launch::async, [&] {
      auto s = server->AcceptStream();
      ASSERT_TRUE(s.ok());
      std::vector<char> buf(8192);
      for (;;) {
        auto rr = (*s)->Read(buf.data(), buf.size());
        if (rr.n) {
          ASSERT_TRUE((*s)->Write(std::string_view(buf.data(), rr.n)).err.ok());
        }
        if (!rr.err.ok()) break;
      }
      (void)(*s)->Close();
    }));
  }
  std::vector<std::future<bool>> callers;
  for (int i = 0; i < kStreams; ++i) {
    callers.push_back(std::async(std::launch::async, [&, i] {
      auto c = client->OpenStream();
      if (!c.ok()) return false;
      std::string msg = pattern(300000 + 1000 * i, i);
      auto reader = std::async(std::launch::async, [&] { return readAll(**c); });
      // Several writes of odd sizes interleave with the other streams.
      for (size_t at = 0; at < msg.size(); at += 77777) {
        if (!((*c)->Write(std::string_view(msg).substr(at, 77777)).err).ok()) return false;
      }
      (void)(*c)->Close();
      return reader.get() == msg;
    }));
  }
  for (auto& f : callers) EXPECT_TRUE(f.get());
  for (auto& f : echoes) f.get();
  EXPECT_TRUE(eventually([&] { return server->NumStreams() == 0 && client->NumStreams() == 0; }));
}

TEST_F(FakeClockPairTest, ReadDeadlines) {
  auto [c, s] = pair();
  char buf[8];
  // A deadline in the past fails a read with nothing buffered at once.
  s->SetReadDeadline(fake.Monotonic() - std::chrono::seconds(1));
  auto rr = s->Read(buf, sizeof buf);
  EXPECT_EQ(rr.err, ErrTimeout);
  auto* ne = errors::As<NetError>(rr.err);
  ASSERT_NE(ne, nullptr);
  EXPECT_TRUE(ne->Timeout());
  // Buffered bytes are still returned after the deadline.
  ASSERT_TRUE(c->Write("ab").err.ok());
  ASSERT_TRUE(eventually([&, s = s] {
    rr = s->Read(buf, sizeof buf);
    return rr.n > 0;
  }));
  EXPECT_EQ(std::string(buf, rr.n), "ab");

  // A waiting read times out at its deadline, not before.
  s->SetReadDeadline(fake.Monotonic() + std::chrono::milliseconds(500));
  auto timedOut = std::async(std::launch::async, [&, s = s] {
    char b[8];
    return s->Read(b, sizeof b).err;
  });
  fake.BlockUntilWaiters(1);
  fake.Advance(std::chrono::milliseconds(499));
  EXPECT_EQ(timedOut.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  fake.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(timedOut.get(), ErrTimeout);

  // A waiting read follows a deadline that is moved while it waits.
  s->SetReadDeadline(fake.Monotonic() + std::chrono::milliseconds(500));
  auto reader = std::async(std::launch::async, [&, s = s] {
    char b[8];
    auto r = s->Read(b, sizeof b);
    return std::make_pair(std::string(b, r.n), r.err);
  });
  fake.BlockUntilWaiters(1);
  s->SetReadDeadline(Clock::time_point());
  fake.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(c->Write("late").err.ok());
  auto [got, err] = reader.get();
  EXPECT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(got, "late");
}

TEST_F(PairTest, WriteDeadlineWhileOutOfWindow) {
  auto [c, s] = pair();
  ASSERT_TRUE(s->Write(std::string(262144, 'w')).err.ok());
  s->SetWriteDeadline(Clock::now() + std::chrono::milliseconds(20));
  auto wr = s->Write("x");
  EXPECT_EQ(wr.err, ErrTimeout);
  EXPECT_EQ(wr.n, 0u);
  s->SetWriteDeadline(Clock::time_point());
  // Reading on the other side opens the window again.
  auto writer = std::async(std::launch::async, [&, s = s] { return s->Write("x"); });
  std::string got;
  std::vector<char> buf(65536);
  while (got.size() < 262145) {
    auto rr = c->Read(buf.data(), buf.size());
    ASSERT_TRUE(rr.err.ok());
    got.append(buf.data(), rr.n);
  }
  EXPECT_TRUE(writer.get().err.ok());
  EXPECT_EQ(got.back(), 'x');
}

TEST_F(PairTest, PingBetweenSessions) {
  auto rtt = client->Ping();
  ASSERT_TRUE(rtt.ok()) << rtt.error().Text();
  auto rtt2 = server->Ping();
  ASSERT_TRUE(rtt2.ok()) << rtt2.error().Text();
}

TEST_F(PairTest, ClosingOneSessionEndsThePeer) {
  auto [c, s] = pair();
  ASSERT_TRUE(c->Write("buffered").err.ok());
  (void)client->Close();
  EXPECT_TRUE(eventually([&] { return server->IsClosed(); }));
  auto a = server->AcceptStream();
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(errors::Is(a.error(), errors::ErrEOF)) << a.error().Text();
  // Data that arrived before the end is still read, then end of stream.
  EXPECT_EQ(readAll(*s), "buffered");
}

TEST_F(PairTest, ShrinkReleasesAnIdleBuffer) {
  auto [c, s] = pair();
  ASSERT_TRUE(c->Write("abc").err.ok());
  char buf[8];
  size_t got = 0;
  while (got < 3) got += s->Read(buf + got, sizeof buf - got).n;
  s->Shrink();
  ASSERT_TRUE(c->Write("de").err.ok());
  auto rr = s->Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, rr.n), "de");
  EXPECT_EQ(s->LocalAddr()->Network(), "unix");
  EXPECT_EQ(s->Session(), server);
}

}  // namespace
}  // namespace streammux
