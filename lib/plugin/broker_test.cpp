/*
 * Drives a broker through a fake host stream and a fake clock. Announcements pushed into the
 * stream are taken in by the broker's Run loop, and Dial finds them by id or waits for them. Under
 * the fake clock time moves only when a test advances it, so a timeout can be checked to the
 * nanosecond. The last tests cover the gRPC target built from an announced address, and a control
 * channel that has been closed.
 */
#include "lib/plugin/grpc_broker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "lib/plugin/plugintest/plugintest.h"
#include "platform/timing/fake.h"

namespace plugin {
namespace {

using ::testing::HasSubstr;

using fakeStreamer = plugintest::Streamer;

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stream_ = std::make_shared<fakeStreamer>();
    broker_ = std::make_shared<GRPCBroker>(stream_, std::nullopt, UnixSocketConfig{}, nullptr, clock_);
    // The thread holds its own reference, so the broker lives at least as long as its Run loop.
    run_ = std::thread([b = broker_] { b->Run(); });
  }
  void TearDown() override {
    (void)broker_->Close();
    // Close has to come first: it is what makes Run return, and the join would otherwise wait
    // forever.
    run_.join();
  }
  // The broker's waits never end unless a test advances this clock.
  timing::FakeClock clock_{std::chrono::system_clock::time_point{}};
  std::shared_ptr<fakeStreamer> stream_;
  std::shared_ptr<GRPCBroker> broker_;
  std::thread run_;
};

TEST_F(BrokerTest, AnnouncedIdDialsAtOnce) {
  stream_->Announce(7, "unix", "/tmp/engine.sock");
  auto conn = broker_->Dial(7);  // the clock stands still: no wait could have ended
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  EXPECT_NE(*conn, nullptr);
}

TEST_F(BrokerTest, DialWaitsForALaterAnnouncement) {
  std::thread host([&] {
    // Two waiters mean the dial is already blocked. Without this step the announcement could land
    // first, and the test would only repeat the case of an id known in advance.
    clock_.BlockUntilWaiters(2);  // the forget loop and the dial
    stream_->Announce(3, "unix", "/tmp/engine.sock");
  });
  auto conn = broker_->Dial(3);
  host.join();
  EXPECT_TRUE(conn.ok()) << conn.error().Text();
}

TEST_F(BrokerTest, SecondAnnouncementBeforeADialIsDropped) {
  stream_->Announce(4, "unix", "/tmp/first.sock");
  stream_->Announce(4, "udp", "somewhere");
  // Had the second won, the dial would fail on its network.
  EXPECT_TRUE(broker_->Dial(4).ok());
}

TEST_F(BrokerTest, UnknownNetworkIsRefused) {
  stream_->Announce(5, "udp", "127.0.0.1:1");
  auto conn = broker_->Dial(5);
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error().Text(), "unknown address type: udp");
}

TEST_F(BrokerTest, KnockWithoutKnockSetIsAnAnnouncement) {
  ConnInfo m;
  m.set_service_id(6);
  m.set_network("unix");
  m.set_address("/tmp/engine.sock");
  // The knock part is present but its flag is false, so presence alone must not keep the message
  // from the dial.
  m.mutable_knock()->set_knock(false);
  stream_->Push(m);
  EXPECT_TRUE(broker_->Dial(6).ok());
}

TEST(Broker, DialWithoutAnnouncementTimesOut) {
  timing::FakeClock clock(std::chrono::system_clock::time_point{});
  auto stream = std::make_shared<fakeStreamer>();
  GRPCBroker broker(stream, std::nullopt, UnixSocketConfig{}, nullptr, clock);
  auto dial = std::async(std::launch::async, [&] { return broker.Dial(9); });
  // The dial must have begun its wait before the clock moves; a wait begun later would count from
  // the later time and not end at the last step.
  clock.BlockUntilWaiters(2);  // the forget loop and the dial
  clock.Advance(kBrokerWait - std::chrono::nanoseconds(1));
  // A zero wait only polls: one nanosecond short of kBrokerWait the dial must still be pending.
  EXPECT_EQ(dial.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock.Advance(std::chrono::nanoseconds(1));
  auto conn = dial.get();
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error().Text(), "timeout waiting for connection info");
}

TEST(BrokerTarget, Addresses) {
  struct Case {
    std::string network, address, want;
  };
  for (const Case& c : {Case{"unix", "/tmp/x.sock", "unix:/tmp/x.sock"},
                        Case{"tcp", "127.0.0.1:8080", "ipv4:127.0.0.1:8080"},
                        Case{"tcp", "[::1]:99", "ipv6:[::1]:99"}}) {
    auto got = brokerTarget(c.network, c.address);
    ASSERT_TRUE(got.ok()) << c.address << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_THAT(brokerTarget("tcp", "127.0.0.1").error().Text(), HasSubstr("missing port in address"));
  EXPECT_EQ(brokerTarget("pipe", "x").error().Text(), "unknown address type: pipe");
}

TEST(BrokerServer, ClosedChannelRefusesSendAndRecv) {
  gRPCBrokerServer server;
  server.Close();
  ConnInfo m;
  EXPECT_EQ(server.Send(m).Text(), "broker closed");
  auto got = server.Recv();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "broker closed");

  // The broker over it ends its loop.
  auto shared = std::make_shared<gRPCBrokerServer>();
  GRPCBroker broker(shared, std::nullopt, UnixSocketConfig{}, nullptr);
  std::thread run([&] { broker.Run(); });
  // The thread may not have entered Run yet; the join below needs Run to return in either order.
  EXPECT_TRUE(broker.Close().ok());
  run.join();
  EXPECT_EQ(shared->Send(m).Text(), "broker closed");
}

}  // namespace
}  // namespace plugin
