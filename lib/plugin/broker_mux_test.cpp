// The broker's multiplexed dials: a knock on the control channel, the
// host's answer, then a new stream of the muxer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "lib/plugin/grpc_broker.h"
#include "lib/plugin/plugintest/plugintest.h"
#include "platform/timing/fake.h"

namespace plugin {

struct brokerTestPeer {
  static errors::Result<std::shared_ptr<streammux::Conn>> muxDial(GRPCBroker& b, const context::Context& ctx,
                                                                   uint32_t id) {
    return b.muxDial(ctx, id);
  }
};

namespace {

using ::testing::HasSubstr;

// A muxer whose Dial notes how many messages the broker had sent by then.
class fakeMuxer : public GRPCMuxer {
 public:
  explicit fakeMuxer(std::shared_ptr<plugintest::Streamer> s) : s_(std::move(s)) {}
  errors::Error Close() override { return nullptr; }
  errors::Result<std::shared_ptr<streammux::Conn>> Dial() override {
    sentAtDial.push_back(s_->Sent().size());
    return errors::New("no session in this test");
  }
  bool Enabled() const override { return true; }
  std::vector<size_t> sentAtDial;

 private:
  std::shared_ptr<plugintest::Streamer> s_;
};

class MuxBrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    broker_ = std::make_shared<GRPCBroker>(stream_, std::nullopt, UnixSocketConfig{}, muxer_, clock_);
    run_ = std::thread([b = broker_] { b->Run(); });
  }
  void TearDown() override {
    (void)broker_->Close();
    run_.join();
    if (host_.joinable()) host_.join();
  }
  // The host answers the next knock with reply.
  void answerNextKnock(ConnInfo reply) {
    size_t seen = stream_->Sent().size();
    host_ = std::thread([this, reply, seen] {
      stream_->WaitSent(seen + 1);
      stream_->Push(reply);
    });
  }
  static ConnInfo answer(uint32_t id, bool knock, bool ack, std::string error = "") {
    ConnInfo m;
    m.set_service_id(id);
    m.mutable_knock()->set_knock(knock);
    m.mutable_knock()->set_ack(ack);
    m.mutable_knock()->set_error(std::move(error));
    return m;
  }

  timing::FakeClock clock_{std::chrono::system_clock::time_point{}};
  std::shared_ptr<plugintest::Streamer> stream_ = std::make_shared<plugintest::Streamer>();
  std::shared_ptr<fakeMuxer> muxer_ = std::make_shared<fakeMuxer>(stream_);
  std::shared_ptr<GRPCBroker> broker_;
  std::thread run_;
  std::thread host_;
};

TEST_F(MuxBrokerTest, AcknowledgedKnockOpensAStream) {
  answerNextKnock(answer(7, true, true));
  auto conn = brokerTestPeer::muxDial(*broker_, context::Context::Background(), 7);
  // The muxer's own error comes back unchanged.
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error().Text(), "no session in this test");
  auto sent = stream_->Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].service_id(), 7u);
  EXPECT_TRUE(sent[0].knock().knock());
  EXPECT_FALSE(sent[0].knock().ack());
  // The stream was opened after the knock had gone out.
  EXPECT_EQ(muxer_->sentAtDial, std::vector<size_t>{1});
}

TEST_F(MuxBrokerTest, RefusedOrMalformedAnswersFailTheDial) {
  struct Case {
    ConnInfo reply;
    std::string want;
  };
  ConnInfo noKnock;
  noKnock.set_service_id(8);
  noKnock.set_network("unix");
  for (const Case& c : {Case{noKnock, "handshake failed for multiplexing on id 8; expected knock and ack, but got <nil>"},
                        Case{answer(8, false, true),
                             "handshake failed for multiplexing on id 8; expected knock and ack, but got ack: true"},
                        Case{answer(8, true, true, "no such server"), "failed to knock for id 8: no such server"}}) {
    answerNextKnock(c.reply);
    auto conn = brokerTestPeer::muxDial(*broker_, context::Context::Background(), 8);
    host_.join();
    ASSERT_FALSE(conn.ok());
    EXPECT_EQ(conn.error().Text(), "failed to knock before dialling client: " + c.want);
  }
  EXPECT_TRUE(muxer_->sentAtDial.empty());
}

TEST_F(MuxBrokerTest, UnansweredKnockTimesOut) {
  // Knock and no ack is a knock of the host's own: the plugin's knock
  // gets no answer.
  answerNextKnock(answer(9, true, false));
  auto dial = std::async(std::launch::async,
                         [&] { return brokerTestPeer::muxDial(*broker_, context::Context::Background(), 9); });
  clock_.BlockUntilWaiters(2);  // the broker's forget loop and the knock's wait
  clock_.Advance(kBrokerWait - std::chrono::nanoseconds(1));
  EXPECT_EQ(dial.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock_.Advance(std::chrono::nanoseconds(1));
  auto conn = dial.get();
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error().Text(),
            "failed to knock before dialling client: timeout waiting for multiplexing knock handshake on id 9");
}

TEST(MuxBroker, KnockBeforeTheHostsStreamWaitsOnlyForTheContext) {
  // No StartStream call yet: the knock cannot be sent.
  auto server = std::make_shared<gRPCBrokerServer>();
  GRPCBroker broker(server, std::nullopt, UnixSocketConfig{}, std::make_shared<fakeMuxer>(nullptr));
  auto [ctx, cancel] = context::WithTimeout(context::Context::Background(), std::chrono::milliseconds(200));
  auto conn = brokerTestPeer::muxDial(broker, ctx, 3);
  cancel();
  ASSERT_FALSE(conn.ok());
  EXPECT_THAT(conn.error().Text(), HasSubstr("failed to knock before dialling client: context deadline exceeded"));

  // The dial lock is free again: a closed channel fails the next knock at once.
  (void)broker.Close();
  auto again = brokerTestPeer::muxDial(broker, context::Context::Background(), 3);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().Text(), "failed to knock before dialling client: broker closed");
}

}  // namespace
}  // namespace plugin
