/*
 * Checks header encoding and the configuration rules, then runs a live session over one end of a
 * Unix socket pair while the test plays the remote side with hand-built frames. A typical test
 * sends a frame, calls the session, and reads back the headers it emits in exact order, so a frame
 * left unread would upset the next check. A ping and its reply serve as a barrier: they show that
 * earlier frames were handled and nothing else was queued. Calls that block run through
 * std::async, and deadlines measured in minutes run on a fake clock.
 */
#include "lib/streammux/session.h"

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/streammux/stream.h"
#include "lib/streammux/session_test_util.h"
#include "platform/timing/fake.h"
#include "tests/testutil/asleep.h"

namespace streammux {
namespace {

using streammux::testutil::eventually;
using streammux::testutil::rawPeer;
using streammux::testutil::socketPair;
using streammux::testutil::testConfig;

// Writes two lowercase digits per byte, high nibble first, so the text reads in wire order and
// compares directly with the golden strings.
std::string hex(const header& h) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < headerSize; ++i) {
    out.push_back(digits[h.data()[i] >> 4]);
    out.push_back(digits[h.data()[i] & 15]);
  }
  return out;
}

// Pins the wire layout, big-endian throughout: one byte of version, one of type, two of flags,
// four of stream ID, four of length. For instance, length 262144 is 0x00040000 and must end the
// string as 00040000.
TEST(Header, GoldenEncodings) {
  struct Case {
    uint8_t type;
    uint16_t flags;
    uint32_t id;
    uint32_t length;
    const char* bytes;
    const char* text;
  };
  // The last case has four different length bytes, which exposes a wrong byte order, and an ID
  // above the signed 32-bit range, which must still print as 4294967294. It also shows flags being
  // combined: 1 | 4 gives 5.
  const Case cases[] = {
      {typeData, 0, 1, 5, "000000000000000100000005", "Vsn:0 Type:0 Flags:0 StreamID:1 Length:5"},
      {typeWindowUpdate, flagSYN, 2, 0, "000100010000000200000000", "Vsn:0 Type:1 Flags:1 StreamID:2 Length:0"},
      {typeWindowUpdate, flagACK, 3, 262144, "000100020000000300040000",
       "Vsn:0 Type:1 Flags:2 StreamID:3 Length:262144"},
      {typeWindowUpdate, flagFIN, 4, 0, "000100040000000400000000", "Vsn:0 Type:1 Flags:4 StreamID:4 Length:0"},
      {typeWindowUpdate, flagRST, 5, 0, "000100080000000500000000", "Vsn:0 Type:1 Flags:8 StreamID:5 Length:0"},
      {typePing, flagSYN, 0, 7, "000200010000000000000007", "Vsn:0 Type:2 Flags:1 StreamID:0 Length:7"},
      {typePing, flagACK, 0, 7, "000200020000000000000007", "Vsn:0 Type:2 Flags:2 StreamID:0 Length:7"},
      {typeGoAway, 0, 0, goAwayProtoErr, "000300000000000000000001", "Vsn:0 Type:3 Flags:0 StreamID:0 Length:1"},
      {typeData, flagSYN | flagFIN, 0xfffffffe, 0x01020304, "00000005fffffffe01020304",
       "Vsn:0 Type:0 Flags:5 StreamID:4294967294 Length:16909060"},
  };
  for (const auto& c : cases) {
    header h;
    h.encode(c.type, c.flags, c.id, c.length);
    EXPECT_EQ(hex(h), c.bytes);
    EXPECT_EQ(h.String(), c.text);
    EXPECT_EQ(h.Version(), 0);
    EXPECT_EQ(h.MsgType(), c.type);
    EXPECT_EQ(h.Flags(), c.flags);
    EXPECT_EQ(h.StreamID(), c.id);
    EXPECT_EQ(h.Length(), c.length);
  }
}

TEST(Config, DefaultsAndRules) {
  auto d = DefaultConfig();
  EXPECT_EQ(d->AcceptBacklog, 256);
  EXPECT_TRUE(d->EnableKeepAlive);
  EXPECT_EQ(d->KeepAliveInterval, std::chrono::seconds(30));
  EXPECT_EQ(d->ConnectionWriteTimeout, std::chrono::seconds(10));
  EXPECT_EQ(d->MaxStreamWindowSize, 262144u);
  EXPECT_EQ(d->StreamOpenTimeout, std::chrono::seconds(75));
  EXPECT_EQ(d->StreamCloseTimeout, std::chrono::minutes(5));
  EXPECT_EQ(d->Clock, &timing::SystemClock());
  EXPECT_TRUE(d->LogOutput);
  EXPECT_FALSE(d->Logger);
  EXPECT_TRUE(VerifyConfig(*d).ok());

  // The defaults already carry a LogOutput, so adding this logger leaves both set, while clearing
  // LogOutput leaves neither; exactly one of the two is accepted.
  auto logger = std::make_shared<StdLogger>(std::make_shared<stdlog::Logger>(nullptr, "", 0));
  struct Case {
    std::function<void(Config&)> change;
    const char* err;
  };
  // Each case breaks a single rule, and an empty text means the configuration passes. The window
  // limit is inclusive: 262143 is refused and 262144 is accepted.
  const Case cases[] = {
      {[](Config& c) { c.AcceptBacklog = 0; }, "backlog must be positive"},
      {[](Config& c) { c.KeepAliveInterval = Duration::zero(); }, "keep-alive interval must be positive"},
      {[](Config& c) { c.MaxStreamWindowSize = 262143; }, "MaxStreamWindowSize must be larger than 262144"},
      {[&](Config& c) { c.Logger = logger; }, "both Logger and LogOutput may not be set, select one"},
      {[](Config& c) { c.LogOutput = nullptr; }, "one of Logger or LogOutput must be set, select one"},
      {[](Config& c) { c.Clock = nullptr; }, "a clock must be set"},
      {[](Config& c) { c.MaxStreamWindowSize = 262144; }, ""},
  };
  for (const auto& c : cases) {
    // Works on a clone so that one case's change does not carry over into the next.
    Config cfg = d->Clone();
    c.change(cfg);
    EXPECT_EQ(VerifyConfig(cfg).Text(), c.err);
  }

  // Server must refuse the configuration with the same text as VerifyConfig. No rawPeer owns b
  // here, so the test closes it by hand.
  auto [a, b] = socketPair();
  auto bad = DefaultConfig();
  bad->AcceptBacklog = -1;
  auto s = Server(std::make_shared<FdConn>(a), bad);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().Text(), "backlog must be positive");
  ::close(b);
}

// Callers that know only the NetError interface must be able to recognise the timeout through
// errors::As.
TEST(Errors, TimeoutIsNetError) {
  auto* ne = errors::As<NetError>(ErrTimeout);
  ASSERT_NE(ne, nullptr);
  EXPECT_TRUE(ne->Timeout());
  EXPECT_FALSE(ne->Temporary());
  EXPECT_EQ(ErrTimeout.Text(), "i/o deadline reached");
}

// A server session over one end of a socket pair, a raw frame peer on the other.
class RawPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(testConfig(log)); }
  void start(std::shared_ptr<Config> cfg, bool client = false) {
    // A test may call start again to replace the session made by SetUp, so the earlier one is
    // closed before its connection and peer are replaced.
    if (session) (void)session->Close();
    auto [a, b] = socketPair();
    // The session works on end a and the peer owns end b. Assigning a new peer destroys the
    // previous one, which closes its descriptor.
    peer = std::make_unique<rawPeer>(b);
    config = cfg;
    auto s = client ? Client(std::make_shared<FdConn>(a), cfg) : Server(std::make_shared<FdConn>(a), cfg);
    ASSERT_TRUE(s.ok()) << s.error().Text();
    session = *s;
  }
  void TearDown() override {
    // Closing twice is allowed, so a test that already closed the session needs no special
    // handling.
    if (session) (void)session->Close();
  }
  // The peer opens stream id; the session accepts it (the peer reads the ACK).
  std::shared_ptr<Stream> acceptFromPeer(uint32_t id) {
    // The order matters: the ACK goes out when the stream is accepted, not when the SYN arrives.
    // Reading it here keeps it from being taken for the first frame a test wants to check.
    peer->send(typeWindowUpdate, flagSYN, id, 0);
    auto s = session->AcceptStream();
    EXPECT_TRUE(s.ok()) << s.error().Text();
    auto ack = peer->readHeader();
    EXPECT_EQ(ack.String(), text::Sprintf("Vsn:0 Type:1 Flags:2 StreamID:%d Length:0", id));
    // ASSERT macros need a function returning void, so a failure is passed on as null and callers
    // stop with their own ASSERT_TRUE.
    return s.ok() ? *s : nullptr;
  }
  // The next frame the session sends is the reply to a ping of ours: no
  // other frame was queued before it.
  void expectNothingPending(uint32_t pingID = 77) {
    // The reply repeats the ping's number in its Length field, so a distinct pingID ties the reply
    // to this very call. The reply also shows that the session has got through the frames sent
    // before the ping.
    peer->send(typePing, flagSYN, 0, pingID);
    EXPECT_EQ(peer->readHeader().String(), text::Sprintf("Vsn:0 Type:2 Flags:2 StreamID:0 Length:%d", pingID));
  }
  errors::Error exitError() {
    // The session ends on a thread of its own, so the check must wait. After that, AcceptStream
    // fails with the error that ended the session, which is how the tests learn the cause.
    EXPECT_TRUE(eventually([&] { return session->IsClosed(); }));
    auto s = session->AcceptStream();
    EXPECT_FALSE(s.ok());
    return s.ok() ? errors::Error() : s.error();
  }

  // A clock for the tests that hand it to their configuration.
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  // The same buffer serves each session a test starts, so lines pile up across calls to start
  // unless the test clears it.
  std::shared_ptr<io::Buffer> log = std::make_shared<io::Buffer>();
  std::shared_ptr<Config> config;
  std::unique_ptr<rawPeer> peer;
  // Being declared last, it is destroyed first, ahead of the fake clock that a test's
  // configuration may point to.
  std::shared_ptr<Session> session;
};

// Both sides count in steps of two, the server from 2 and the client from 1, so the two ends can
// open streams at the same time without picking the same ID.
TEST_F(RawPeerTest, OpenedStreamIDsAreEvenOnTheServerAndOddOnTheClient) {
  for (uint32_t want : {2u, 4u, 6u}) {
    auto s = session->OpenStream();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ((*s)->StreamID(), want);
    EXPECT_EQ(peer->readHeader().String(), text::Sprintf("Vsn:0 Type:1 Flags:1 StreamID:%d Length:0", want));
  }
  // Streams count from the moment they are opened; the peer has acknowledged none of these three.
  EXPECT_EQ(session->NumStreams(), 3);

  start(testConfig(log), /*client=*/true);
  for (uint32_t want : {1u, 3u, 5u}) {
    auto s = session->OpenStream();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ((*s)->StreamID(), want);
    EXPECT_EQ(peer->readHeader().StreamID(), want);
  }
}

TEST_F(RawPeerTest, StreamIDsRunOut) {
  auto cfg = testConfig(log);
  // With two slots and five attempts, a slot kept by each failed open would make the third attempt
  // wait for an acknowledgement that never comes.
  cfg->AcceptBacklog = 2;
  start(cfg);
  // 4294967294 is the largest even 32-bit number; adding 2 would wrap around to 0, so the session
  // must report exhaustion instead.
  sessionTestPeer::setNextStreamID(*session, 4294967294u);
  // More attempts than the open backlog: a failed open must not keep its slot.
  auto attempts = std::async(std::launch::async, [&] {
    for (int i = 0; i < 5; ++i) {
      auto s = session->OpenStream();
      if (s.ok() || s.error() != ErrStreamsExhausted) return false;
    }
    return true;
  });
  ASSERT_EQ(attempts.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(attempts.get());
}

TEST_F(RawPeerTest, AcceptAcknowledgesAndFirstFrameCountsForTheNewStream) {
  // The SYN frame's window increment and data belong to the new stream.
  peer->send(typeData, flagSYN, 1, 5, "hello");
  auto s = session->AcceptStream();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ((*s)->StreamID(), 1u);
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:2 StreamID:1 Length:0");
  char buf[16];
  auto rr = (*s)->Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, rr.n), "hello");
}

// The threshold is 262144 / 2 = 131072 consumed bytes. The test stops one byte short, checks that
// no update was sent, then reads that byte and expects an update granting exactly 131072.
TEST_F(RawPeerTest, WindowUpdateIsSentAtHalfTheWindow) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  // A fresh stream takes a whole window in one frame.
  peer->send(typeData, 0, 1, 262144, std::string(262144, 'x'));
  std::vector<char> buf(262144);
  size_t got = 0;
  while (got < 131071) {
    // A read may return less than asked, hence the loop. Each request is capped at what remains of
    // 131071, because reading one byte further would trigger the update too early.
    auto rr = s->Read(buf.data(), 131071 - got);
    ASSERT_TRUE(rr.err.ok()) << rr.err.Text();
    got += rr.n;
  }
  expectNothingPending();  // 131071 consumed: no update yet

  auto rr = s->Read(buf.data(), 1);
  ASSERT_EQ(rr.n, 1u);
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:0 StreamID:1 Length:131072");

  EXPECT_FALSE(session->IsClosed());
}

TEST_F(RawPeerTest, FrameBeyondTheWindowEndsTheSession) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  // No body follows: the declared length alone, one byte over the 262144 remaining, is enough to
  // end the session.
  peer->send(typeData, 0, 1, 262145);
  // Type 3 is a go-away, whose Length field carries the reason, here goAwayProtoErr (1).
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:3 Flags:0 StreamID:0 Length:1");
  EXPECT_EQ(exitError(), ErrRecvWindowExceeded);
  EXPECT_NE(log->str().find("[ERR] streammux: receive window exceeded (stream: 1, remain: 262144, recv: 262145)"),
            std::string::npos)
      << log->str();
  EXPECT_TRUE(peer->waitEOF());
}

TEST_F(RawPeerTest, LargeWriteWaitsForWindowUpdates) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  // 1 << 20 is 1048576 bytes, four windows of 262144, so the write takes four full frames and
  // three grants from the peer.
  std::string data(1 << 20, '\0');
  // Neighbouring bytes differ, so a lost or shifted byte shows in the final comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  // Write returns only once the whole megabyte is sent, so it needs its own thread while this one
  // drains frames and grants window.
  auto writer = std::async(std::launch::async, [&] { return s->Write(data); });

  std::string received;
  for (int frame = 0; frame < 4; ++frame) {
    auto h = peer->readHeader();
    EXPECT_EQ(h.String(), "Vsn:0 Type:0 Flags:0 StreamID:1 Length:262144");
    received += peer->readN(h.Length());
    if (frame < 3) {
      // The writer is out of window: it sends nothing more until we grow it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      expectNothingPending(100 + frame);
      peer->send(typeWindowUpdate, 0, 1, 262144);
    }
  }
  auto wr = writer.get();
  EXPECT_TRUE(wr.err.ok());
  EXPECT_EQ(wr.n, data.size());
  // EXPECT_TRUE on the comparison keeps a failure from printing two megabyte strings, as EXPECT_EQ
  // would.
  EXPECT_TRUE(received == data);
}

TEST_F(RawPeerTest, FullBacklogRefusesOnlyTheNewStream) {
  std::string burst;
  // The IDs run from 1 to 2 * 256 + 1 = 513. The default backlog of 256 is filled by streams 1 to
  // 511, so only stream 513 is reset.
  for (uint32_t i = 0; i < 257; ++i) burst += rawPeer::frame(typeWindowUpdate, flagSYN, 2 * i + 1, 0);
  peer->writeAll(burst);
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:8 StreamID:513 Length:0");
  EXPECT_NE(log->str().find("[WARN] streammux: backlog exceeded, forcing connection reset"), std::string::npos);
  EXPECT_FALSE(session->IsClosed());
  EXPECT_EQ(session->NumStreams(), 256);
  // The streams queued before the overflow are still handed out, in the order their SYNs arrived.
  // The acknowledgements these accepts send are left unread.
  for (uint32_t i = 0; i < 256; ++i) {
    auto s = session->AcceptStream();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ((*s)->StreamID(), 2 * i + 1);
  }
}

TEST_F(RawPeerTest, PingRequestsAreAnswered) {
  peer->send(typePing, flagSYN, 0, 42);
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:2 Flags:2 StreamID:0 Length:42");
  // A reply nobody waits for is ignored.
  peer->send(typePing, flagACK, 0, 9);
  expectNothingPending();
  EXPECT_FALSE(session->IsClosed());
}

TEST_F(RawPeerTest, PingMeasuresTheRoundTrip) {
  // Ping blocks until its reply arrives, so it runs apart from the thread that plays the peer.
  auto rtt = std::async(std::launch::async, [&] { return session->Ping(); });
  auto req = peer->readHeader();
  EXPECT_EQ(req.String(), "Vsn:0 Type:2 Flags:1 StreamID:0 Length:0");
  // The reply must repeat the request's number, which is what matches it to the waiting Ping.
  peer->send(typePing, flagACK, 0, req.Length());
  auto r = rtt.get();
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_GE(r->count(), 0);
}

TEST_F(RawPeerTest, UnansweredKeepAliveEndsTheSession) {
  auto cfg = testConfig(log);
  cfg->EnableKeepAlive = true;
  cfg->KeepAliveInterval = std::chrono::milliseconds(10);
  cfg->ConnectionWriteTimeout = std::chrono::milliseconds(100);
  start(cfg);
  // The ping does reach the peer, so what fails afterwards is the wait for a reply, not the
  // sending.
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:2 Flags:1 StreamID:0 Length:0");
  EXPECT_EQ(exitError(), ErrKeepAliveTimeout);
  EXPECT_NE(log->str().find("[ERR] streammux: keepalive failed: i/o deadline reached"), std::string::npos)
      << log->str();
}

TEST_F(RawPeerTest, AnsweredKeepAliveKeepsTheSession) {
  auto cfg = testConfig(log);
  cfg->EnableKeepAlive = true;
  cfg->KeepAliveInterval = std::chrono::milliseconds(5);
  start(cfg);
  // Each keep-alive takes the next ping number, so the requests carry 0, 1 and 2, and each must be
  // answered with its own number.
  for (uint32_t i = 0; i < 3; ++i) {
    auto h = peer->readHeader();
    EXPECT_EQ(h.String(), text::Sprintf("Vsn:0 Type:2 Flags:1 StreamID:0 Length:%d", i));
    peer->send(typePing, flagACK, 0, h.Length());
  }
  EXPECT_FALSE(session->IsClosed());
}

TEST_F(RawPeerTest, BadHeadersEndTheSession) {
  struct Case {
    std::string bytes;
    errors::Error err;
    const char* logLine;
  };
  std::string badVersion = rawPeer::frame(typePing, flagSYN, 0, 1);
  // Byte 0 holds the version, so this spoils an otherwise valid ping.
  badVersion[0] = 1;
  // Type 4 is one past typeGoAway, the highest valid type, and is rejected without a log line.
  // Go-away code 3 is not a recognised reason and has an error of its own.
  const Case cases[] = {
      {badVersion, ErrInvalidVersion, "[ERR] streammux: Invalid protocol version: 1\n"},
      {rawPeer::frame(4, 0, 0, 0), ErrInvalidMsgType, ""},
      {rawPeer::frame(typeGoAway, 0, 0, goAwayProtoErr), ErrProtocolGoAway,
       "[ERR] streammux: received protocol error go away\n"},
      {rawPeer::frame(typeGoAway, 0, 0, goAwayInternalErr), ErrInternalGoAway,
       "[ERR] streammux: received internal error go away\n"},
      {rawPeer::frame(typeGoAway, 0, 0, 3), ErrUnexpectedGoAway, "[ERR] streammux: received unexpected go away\n"},
  };
  for (const auto& c : cases) {
    // The log is compared as a whole below, so lines from the previous case must go first.
    log->clear();
    start(testConfig(log));
    peer->writeAll(c.bytes);
    EXPECT_EQ(exitError(), c.err) << c.err.Text();
    EXPECT_EQ(log->str(), c.logLine);
  }
}

TEST_F(RawPeerTest, FramesForUnknownStreamsAreSkipped) {
  // The session has to read past the ten body bytes even though no stream wants them; otherwise it
  // would take them for the start of the next header.
  peer->send(typeData, 0, 99, 10, "0123456789");
  peer->send(typeWindowUpdate, 0, 77, 5);
  expectNothingPending();
  // The ping reply above shows that both frames were handled, so the whole log can be compared at
  // once.
  EXPECT_EQ(log->str(),
            "[WARN] streammux: Discarding data for stream: 99\n"
            "[WARN] streammux: frame for missing stream: Vsn:0 Type:1 Flags:0 StreamID:77 Length:5\n");
  EXPECT_FALSE(session->IsClosed());
}

TEST_F(RawPeerTest, DuplicateSynEndsTheSession) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  // Stream 1 is still live, so declaring it again is a protocol error that ends the whole session,
  // not just the stream.
  peer->send(typeWindowUpdate, flagSYN, 1, 0);
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:3 Flags:0 StreamID:0 Length:1");
  EXPECT_EQ(exitError(), ErrDuplicateStream);
  EXPECT_NE(log->str().find("[ERR] streammux: duplicate stream declared"), std::string::npos);
}

TEST_F(RawPeerTest, SecondFinEndsTheSession) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  // The first FIN is legal and draws no answer; it moves the stream to the state the log calls 5.
  // The first frame the peer reads is therefore the go-away caused by the second.
  peer->send(typeWindowUpdate, flagFIN, 1, 0);
  peer->send(typeWindowUpdate, flagFIN, 1, 0);
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:3 Flags:0 StreamID:0 Length:1");
  EXPECT_EQ(exitError(), ErrUnexpectedFlag);
  EXPECT_NE(log->str().find("[ERR] streammux: unexpected FIN flag in state 5"), std::string::npos);
}

TEST_F(RawPeerTest, PeerWritingOneBytePerWrite) {
  std::string bytes = rawPeer::frame(typeData, flagSYN, 1, 11, "hello world") + rawPeer::frame(typePing, flagSYN, 0, 5);
  // The two frames take 12 + 11 + 12 = 35 separate writes, so the session must put together
  // headers and bodies that arrive in pieces.
  for (char c : bytes) peer->writeAll(std::string_view(&c, 1));
  auto s = session->AcceptStream();
  ASSERT_TRUE(s.ok());
  // The ping reply and the acknowledgement, in either order.
  std::set<std::string> frames{peer->readHeader().String(), peer->readHeader().String()};
  EXPECT_EQ(frames, (std::set<std::string>{"Vsn:0 Type:2 Flags:2 StreamID:0 Length:5",
                                           "Vsn:0 Type:1 Flags:2 StreamID:1 Length:0"}));
  std::string got;
  char buf[4];
  // With a four-byte buffer the eleven bytes need at least three reads, which also checks that a
  // partly read frame keeps its remainder.
  while (got.size() < 11) {
    auto rr = (*s)->Read(buf, sizeof buf);
    ASSERT_TRUE(rr.err.ok());
    got.append(buf, rr.n);
  }
  EXPECT_EQ(got, "hello world");
}

TEST_F(RawPeerTest, PeerThatStopsReadingTimesWritersOut) {
  auto cfg = testConfig(log);
  cfg->ConnectionWriteTimeout = std::chrono::milliseconds(200);
  start(cfg);
  // A window large enough that flow control never holds the writer back.
  peer->send(typeWindowUpdate, flagSYN, 1, 1u << 30);
  auto s = session->AcceptStream();
  ASSERT_TRUE(s.ok());
  std::string chunk(1 << 20, 'z');
  errors::Error err;
  // The peer reads nothing, so the writes succeed only until the connection can take no more. The
  // loop sends at most 256 MiB, well inside the 1 GiB window, so flow control cannot be what stops
  // it.
  for (int i = 0; i < 256 && err.ok(); ++i) err = (*s)->Write(chunk).err;
  EXPECT_EQ(err, ErrConnectionWriteTimeout);
  EXPECT_FALSE(session->IsClosed());
  // Control frames time out too; the session lives on.
  auto p = session->Ping();
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error(), ErrConnectionWriteTimeout);
  EXPECT_FALSE(session->IsClosed());
  (void)session->Close();  // wakes the blocked send loop
  EXPECT_TRUE(session->IsClosed());
}

TEST_F(RawPeerTest, LocalGoAwayRefusesNewStreams) {
  ASSERT_TRUE(session->GoAway().ok());
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:3 Flags:0 StreamID:0 Length:0");
  peer->send(typeWindowUpdate, flagSYN, 1, 0);
  // A SYN arriving after the local go-away is answered with a reset and never becomes a stream, so
  // the count stays at zero.
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:8 StreamID:1 Length:0");
  EXPECT_EQ(session->NumStreams(), 0);
  EXPECT_FALSE(session->IsClosed());
}

TEST_F(RawPeerTest, RemoteGoAwayStopsOpensButNotExistingStreams) {
  auto opened = session->OpenStream();
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:1 StreamID:2 Length:0");
  peer->send(typeWindowUpdate, flagACK, 2, 0);
  peer->send(typeGoAway, 0, 0, goAwayNormal);
  // Opening before the go-away has been handled could still succeed; the ping reply rules that
  // out.
  expectNothingPending();
  auto refused = session->OpenStream();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), ErrRemoteGoAway);
  auto wr = (*opened)->Write("still here");
  EXPECT_TRUE(wr.err.ok());
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:0 Flags:0 StreamID:2 Length:10");
  EXPECT_EQ(peer->readN(10), "still here");
}

TEST_F(RawPeerTest, PeerClosingTheConnectionEndsTheSessionQuietly) {
  // The peer closes between frames, so the session meets a plain end of stream rather than a
  // header cut short.
  peer->close();
  auto err = exitError();
  EXPECT_TRUE(errors::Is(err, errors::ErrEOF)) << err.Text();
  EXPECT_EQ(log->str().find("Failed to read header"), std::string::npos) << log->str();
}

TEST_F(RawPeerTest, UnacknowledgedOpenClosesTheSession) {
  auto cfg = testConfig(log);
  cfg->Clock = &clock;
  start(cfg);
  ASSERT_TRUE(session->OpenStream().ok());
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:1 StreamID:2 Length:0");
  // The timer must be armed before the clock moves, or the advance would not count towards it.
  // Time then stops one nanosecond short of StreamOpenTimeout, where the session must still be
  // alive, and the last nanosecond ends it.
  clock.BlockUntilWaiters(1);  // the open timer
  clock.Advance(cfg->StreamOpenTimeout - std::chrono::nanoseconds(1));
  expectNothingPending();
  EXPECT_FALSE(session->IsClosed());
  clock.Advance(std::chrono::nanoseconds(1));
  EXPECT_EQ(exitError(), ErrSessionShutdown);
  EXPECT_NE(log->str().find("[ERR] streammux: aborted stream open (destination="), std::string::npos);
  EXPECT_NE(log->str().find("): i/o deadline reached"), std::string::npos) << log->str();
}

TEST_F(RawPeerTest, AcknowledgedOpenKeepsTheSession) {
  auto cfg = testConfig(log);
  cfg->Clock = &clock;
  start(cfg);
  auto s = session->OpenStream();
  ASSERT_TRUE(s.ok());
  peer->readHeader();
  peer->send(typeWindowUpdate, flagACK, 2, 0);
  expectNothingPending();  // the acknowledgement has been handled
  // Twice the timeout is well past the deadline, so an open timer still in force would end the
  // session here. The acknowledgement must be handled first, hence the ping before the advance.
  clock.Advance(2 * cfg->StreamOpenTimeout);
  expectNothingPending();
  EXPECT_FALSE(session->IsClosed());
  EXPECT_EQ(log->str(), "");
}

TEST_F(RawPeerTest, OpensWaitWhileTheBacklogAwaitsAcknowledgement) {
  auto cfg = testConfig(log);
  cfg->AcceptBacklog = 2;
  start(cfg);
  ASSERT_TRUE(session->OpenStream().ok());
  ASSERT_TRUE(session->OpenStream().ok());
  EXPECT_EQ(peer->readHeader().StreamID(), 2u);
  EXPECT_EQ(peer->readHeader().StreamID(), 4u);
  std::atomic<pid_t> opener{0};
  auto third = std::async(std::launch::async, [&] {
    // Publishes the thread's ID just before the blocking call, so the test can tell when this
    // thread has gone to sleep in it.
    opener = ::testutil::ThreadId();
    return session->OpenStream();
  });
  ASSERT_TRUE(::testutil::AwaitAsleep(opener));  // the third open waits for an acknowledgement
  expectNothingPending();
  // Acknowledging stream 2 frees one of the two slots. Stream 4 is still unacknowledged, yet the
  // waiting open can go ahead as stream 6.
  peer->send(typeWindowUpdate, flagACK, 2, 0);
  auto s = third.get();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ((*s)->StreamID(), 6u);
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:1 StreamID:6 Length:0");
  EXPECT_EQ(log->str(), "");
}

TEST_F(RawPeerTest, ResetStreamFailsReadsAndWakesWriters) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  // Use up the send window, so the next write waits.
  auto first = std::async(std::launch::async, [&] { return s->Write(std::string(262144, 'a')); });
  auto h = peer->readHeader();
  EXPECT_EQ(h.Length(), 262144u);
  // The body has to be drained, or the ping check at the end would read these bytes as a header.
  peer->readN(h.Length());
  ASSERT_TRUE(first.get().err.ok());
  // The window is now down to zero and the peer never grows it, so only the reset can end this
  // write, with nothing sent.
  auto writer = std::async(std::launch::async, [&] { return s->Write("more"); });
  peer->send(typeData, 0, 1, 3, "abc");
  // Gives the writer time to block and the three bytes time to be buffered before the reset
  // arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  peer->send(typeWindowUpdate, flagRST, 1, 0);
  auto wr = writer.get();
  EXPECT_EQ(wr.err, ErrConnectionReset);
  EXPECT_EQ(wr.n, 0u);
  char buf[8];
  auto rr = s->Read(buf, sizeof buf);  // buffered bytes are never delivered
  EXPECT_EQ(rr.err, ErrConnectionReset);
  EXPECT_EQ(rr.n, 0u);
  EXPECT_TRUE(eventually([&] { return session->NumStreams() == 0; }));
  EXPECT_EQ(s->Close(), errors::Error());
  expectNothingPending();  // no FIN for a reset stream
}

TEST_F(RawPeerTest, CloseAfterPeerFinFinishesAtOnce) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  // Data and FIN share one frame: the bytes must be delivered first, and only the following read
  // reports the end of the stream.
  peer->send(typeData, flagFIN, 1, 2, "hi");
  char buf[8];
  auto rr = s->Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, rr.n), "hi");
  rr = s->Read(buf, sizeof buf);
  EXPECT_EQ(rr.n, 0u);
  EXPECT_EQ(rr.err, errors::ErrEOF);
  // Writing still works after the peer's FIN.
  EXPECT_TRUE(s->Write("ok").err.ok());
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:0 Flags:0 StreamID:1 Length:2");
  peer->readN(2);
  (void)s->Close();
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:4 StreamID:1 Length:0");
  // Both directions are finished once the FIN is sent, so the stream is dropped within Close
  // itself and the count needs no waiting.
  EXPECT_EQ(session->NumStreams(), 0);
}

TEST_F(RawPeerTest, CloseTimerResetsAStreamThePeerNeverCloses) {
  auto cfg = testConfig(log);
  cfg->Clock = &clock;
  start(cfg);
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  (void)s->Close();
  (void)s->Close();  // the second close does nothing
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:4 StreamID:1 Length:0");
  clock.BlockUntilWaiters(1);  // the close timer
  clock.Advance(cfg->StreamCloseTimeout - std::chrono::nanoseconds(1));
  // A second FIN from the repeated close would show up here ahead of the ping reply.
  expectNothingPending();
  EXPECT_EQ(session->NumStreams(), 1);
  clock.Advance(std::chrono::nanoseconds(1));
  // At the full StreamCloseTimeout the session gives up on the peer's FIN, resets the stream and
  // drops it.
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:8 StreamID:1 Length:0");
  EXPECT_TRUE(eventually([&] { return session->NumStreams() == 0; }));
  char buf[4];
  // The reset came from this side after a local close, so the reader sees an ordinary end, unlike
  // the ErrConnectionReset it gets when the peer resets the stream.
  EXPECT_EQ(s->Read(buf, sizeof buf).err, errors::ErrEOF);
}

TEST_F(RawPeerTest, PeerFinAfterLocalCloseFinishesTheStream) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  (void)s->Close();
  EXPECT_EQ(peer->readHeader().String(), "Vsn:0 Type:1 Flags:4 StreamID:1 Length:0");
  // Close ends only the sending direction. The stream stays registered until the peer's FIN
  // arrives, and can still be read meanwhile.
  EXPECT_EQ(session->NumStreams(), 1);
  EXPECT_EQ(s->Write("x").err, ErrStreamClosed);
  peer->send(typeData, 0, 1, 4, "late");
  char buf[8];
  auto rr = s->Read(buf, sizeof buf);  // reading goes on in local close
  EXPECT_EQ(std::string(buf, rr.n), "late");
  peer->send(typeWindowUpdate, flagFIN, 1, 0);
  // This read waits for the FIN, so no delay is needed. The stream may be dropped slightly after
  // the reader wakes, which is why the count is polled.
  EXPECT_EQ(s->Read(buf, sizeof buf).err, errors::ErrEOF);
  EXPECT_TRUE(eventually([&] { return session->NumStreams() == 0; }));
}

TEST_F(RawPeerTest, AcceptWithContextEndsWithTheContext) {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  std::atomic<pid_t> accepter{0};
  // C++17 does not let a lambda capture a structured binding by reference, so the context is
  // copied into c.
  auto waiter = std::async(std::launch::async, [&, c = ctx] {
    accepter = ::testutil::ThreadId();
    return session->AcceptStreamWithContext(c);
  });
  ASSERT_TRUE(::testutil::AwaitAsleep(accepter));  // cancels an accept under way
  cancel();
  auto r = waiter.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), context::Canceled);
  // Cancelling ends only that one accept; the session stays usable.
  EXPECT_FALSE(session->IsClosed());
}

TEST_F(RawPeerTest, CloseEndsEverything) {
  auto s = acceptFromPeer(1);
  ASSERT_TRUE(s);
  std::atomic<pid_t> readerTid{0}, accepterTid{0};
  auto reader = std::async(std::launch::async, [&] {
    readerTid = ::testutil::ThreadId();
    char buf[4];
    return s->Read(buf, sizeof buf);
  });
  auto accepter = std::async(std::launch::async, [&] {
    accepterTid = ::testutil::ThreadId();
    return session->AcceptStream();
  });
  // Closes a read and an accept under way.
  ASSERT_TRUE(::testutil::AwaitAsleep(readerTid));
  ASSERT_TRUE(::testutil::AwaitAsleep(accepterTid));
  EXPECT_EQ(session->Close(), errors::Error());
  EXPECT_EQ(session->Close(), errors::Error());
  EXPECT_TRUE(session->IsClosed());
  EXPECT_TRUE(session->CloseChan().IsClosed());
  // One close shows up differently at each call: the blocked read sees the end of the stream,
  // accepts and opens get ErrSessionShutdown, and a write gets ErrStreamClosed.
  EXPECT_EQ(reader.get().err, errors::ErrEOF);
  auto a = accepter.get();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), ErrSessionShutdown);
  auto o = session->OpenStream();
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.error(), ErrSessionShutdown);
  EXPECT_EQ(s->Write("x").err, ErrStreamClosed);
  EXPECT_TRUE(peer->waitEOF());  // Close sends no frame, it only ends the connection
}

TEST_F(RawPeerTest, AddressesComeFromTheConnection) {
  // An unnamed socket pair still reports Unix addresses.
  EXPECT_EQ(session->LocalAddr()->Network(), "unix");
  EXPECT_EQ(session->Addr()->Network(), "unix");
  EXPECT_EQ(session->RemoteAddr()->Network(), "unix");

  // A connection that offers only reading, writing and closing, with no addresses, so the session
  // must fall back to its placeholder ones.
  struct bare : Conn {
    io::ReadResult Read(char*, size_t) override {
      // Holds the reader until Close fires the signal. Returning at once with ErrEOF would end the
      // session before its addresses are checked.
      closed.Wait();
      return {0, errors::ErrEOF};
    }
    // Reports the whole input as written and discards it, so senders never block.
    io::WriteResult Write(std::string_view d) override { return {d.size(), {}}; }
    errors::Error Close() override {
      closed.Close();
      return nullptr;
    }
    Signal closed;
  };
  auto s = Server(std::make_shared<bare>(), testConfig(log));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ((*s)->LocalAddr()->String(), "streammux:local");
  EXPECT_EQ((*s)->RemoteAddr()->String(), "streammux:remote");
  EXPECT_EQ((*s)->RemoteAddr()->Network(), "streammux");
  (void)(*s)->Close();
}

}  // namespace
}  // namespace streammux
