/*
 * Runs a GRPCServer inside the test process and talks to it over a Unix socket, with two pipes in
 * place of the plugin's standard output and standard error. The fixture serves on a background
 * thread: a test writes to a pipe's write end and reads the bytes back as StdioData chunks from a
 * streaming call on the fixture's channel. The tests outside the fixture build their own server to
 * look at draining, at a refused Init and at the Config text. Init has to succeed before Serve
 * starts, and the serving thread is joined before its server is destroyed, because that thread
 * runs inside the server.
 */
#include "lib/plugin/grpc_server.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <grpcpp/impl/codegen/client_unary_call.h>
#include <grpcpp/impl/codegen/rpc_method.h>

#include <filesystem>

#include "platform/io/io.h"

namespace plugin {
namespace {

// A plugin with no services of its own.
class emptyPlugin : public Plugin, public GRPCPlugin {
 public:
  errors::Error Server() override { return nullptr; }
  errors::Error Client() override { return nullptr; }
  errors::Error GRPCServer(std::shared_ptr<GRPCBroker>, RPCServer&) override { return nullptr; }
  errors::Error GRPCClient(const context::Context&, std::shared_ptr<GRPCBroker>,
                           std::shared_ptr<grpc::Channel>) override {
    return nullptr;
  }
};

// A plugin that keeps the drain a handler runs before it ends the process.
class drainingPlugin : public emptyPlugin {
 public:
  errors::Error GRPCServer(std::shared_ptr<GRPCBroker>, RPCServer& server) override {
    // Empty until GRPCServer has been called, so the test checks that it is set before calling it.
    drain = server.Drain();
    return nullptr;
  }
  RPCServer::DrainFunc drain;
};

// Derives from Plugin alone; lacking GRPCPlugin is what makes Init refuse it.
class oldPlugin : public Plugin {
 public:
  errors::Error Server() override { return nullptr; }
  errors::Error Client() override { return nullptr; }
};

// A served GRPCServer on a socket of the test's, with the two pipes.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "grpcserver.XXXXXX";
    // mkdtemp replaces the X's in place, so t holds the real directory name only after this call.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
    ASSERT_EQ(::pipe(out_), 0);
    ASSERT_EQ(::pipe(err_), 0);
    auto l = serverListener_unix(UnixSocketConfig{"", "", dir_, ""});
    ASSERT_TRUE(l.ok());
    listener_ = std::move(*l);
    logs_ = std::make_shared<io::Buffer>();
    qvlog::LoggerOptions lo;
    lo.Level = qvlog::Level::Trace;
    lo.JSONFormat = true;
    lo.Output = logs_;
    // The server gets the read ends, index 0; the tests write to index 1 as the plugin's own
    // output would.
    server_ = std::make_unique<GRPCServer>(GRPCServer::Options{
        {{"p", std::make_shared<emptyPlugin>()}}, DefaultGRPCServer, std::nullopt, out_[0], err_[0], qvlog::New(&lo),
        nullptr, {}});
    ASSERT_TRUE(server_->Init().ok());
    // Serve blocks until the server stops, hence the thread of its own.
    serving_ = std::thread([this] { server_->Serve(*listener_); });
    channel_ = grpc::CreateChannel("unix:" + listener_->Address(), grpc::InsecureChannelCredentials());
  }
  void TearDown() override {
    // Stop makes Serve return, so the join can finish. The pipes are closed only after the server
    // is gone, since closing a read end while it is still polled could leave a loop waiting on a
    // reused descriptor number.
    server_->Stop();
    serving_.join();
    server_.reset();
    for (int fd : {out_[0], out_[1], err_[0], err_[1]}) ::close(fd);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the server-streaming call straight from its method name, without a generated stub. The
  // reader refers to ctx, so the caller declares ctx first and lets it outlive the reader.
  std::unique_ptr<grpc::ClientReader<StdioData>> streamStdio(grpc::ClientContext* ctx) {
    google::protobuf::Empty req;
    return std::unique_ptr<grpc::ClientReader<StdioData>>(grpc::internal::ClientReaderFactory<StdioData>::Create(
        channel_.get(), grpc::internal::RpcMethod(kStreamStdioMethod, grpc::internal::RpcMethod::SERVER_STREAMING),
        ctx, req));
  }

  std::string dir_;
  int out_[2] = {-1, -1}, err_[2] = {-1, -1};
  std::unique_ptr<Listener> listener_;
  std::shared_ptr<io::Buffer> logs_;
  std::unique_ptr<GRPCServer> server_;
  std::thread serving_;
  std::shared_ptr<grpc::Channel> channel_;
};

TEST_F(ServerTest, StdioChunksKeepTheirOrderAndSize) {
  std::string data(2500, '\0');
  // A repeating alphabet makes a lost or swapped chunk visible: with 1024-byte chunks the second
  // starts at 'k' (1024 % 26 = 10) and the third, of 452 bytes, at 'u' (2048 % 26 = 20).
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(::write(out_[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(::write(err_[1], "oops", 4), 4);

  grpc::ClientContext ctx;
  auto reader = streamStdio(&ctx);
  std::string out, err;
  StdioData chunk;
  // The sizes are tested before Read, because once everything has arrived another Read would block
  // on a call that stays open. Chunks of the two channels may interleave; order is kept only
  // within a channel.
  while ((out.size() < data.size() || err.size() < 4) && reader->Read(&chunk)) {
    EXPECT_LE(chunk.data().size(), 1024u);
    EXPECT_FALSE(chunk.data().empty());
    ASSERT_NE(chunk.channel(), StdioData::INVALID);
    (chunk.channel() == StdioData::STDOUT ? out : err) += chunk.data();
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(err, "oops");
  // The server keeps the call open waiting for more output, so without the cancel Finish would not
  // return.
  ctx.TryCancel();
  reader->Finish();
}

TEST_F(ServerTest, OutputAfterAnEndedStdioCallWaitsForTheNext) {
  {
    grpc::ClientContext first;
    auto reader = streamStdio(&first);
    // Gives the call time to reach the server and start waiting for a chunk.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.TryCancel();
    EXPECT_EQ(reader->Finish().error_code(), grpc::StatusCode::CANCELLED);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // No call is open now, so the copy loop holds these bytes until the next call takes them.
  ASSERT_EQ(::write(out_[1], "later", 5), 5);
  grpc::ClientContext next;
  auto reader = streamStdio(&next);
  std::string got;
  StdioData chunk;
  while (got.size() < 5 && reader->Read(&chunk)) got += chunk.data();
  EXPECT_EQ(got, "later");
  next.TryCancel();
  reader->Finish();
}

TEST_F(ServerTest, ControllerShutdownEndsServing) {
  grpc::ClientContext ctx;
  // The call's status is ignored, since the stop it causes may end the connection before the reply
  // arrives.
  Empty req, resp;
  (void)grpc::internal::BlockingUnaryCall<Empty, Empty>(
      channel_.get(), grpc::internal::RpcMethod(kShutdownMethod, grpc::internal::RpcMethod::NORMAL_RPC), &ctx, req,
      &resp);
  // The limit turns a stop that never completes into a failure instead of a hang. TearDown calls
  // Stop again afterwards, so a second stop has to be harmless.
  EXPECT_TRUE(server_->DoneCh().WaitFor(std::chrono::seconds(10)));
  EXPECT_FALSE(std::filesystem::exists(listener_->Address()));
  // A stop logs nothing.
  EXPECT_EQ(logs_->str().find("grpc server"), std::string::npos);
}

// A handler ending the process drains, and the drain removes the socket:
// serving ends then, but the completion signal, on which the process would
// end with 0, stays unset, so the handler's exit status is the process's.
TEST(GRPCServerDrain, TheSocketsRemovalAtExitDoesNotEndTheProcess) {
  std::string t = ::testing::TempDir() + "grpcserver.XXXXXX";
  ASSERT_NE(::mkdtemp(t.data()), nullptr);
  auto l = serverListener_unix(UnixSocketConfig{"", "", t, ""});
  ASSERT_TRUE(l.ok());
  // Shared, because the callback in the options closes the same listener that Serve is using.
  std::shared_ptr<Listener> listener = std::move(*l);
  auto logs = std::make_shared<io::Buffer>();
  qvlog::LoggerOptions lo;
  lo.Level = qvlog::Level::Trace;
  lo.JSONFormat = true;
  lo.Output = logs;
  auto p = std::make_shared<drainingPlugin>();
  {
    GRPCServer server(GRPCServer::Options{{{"p", p}}, DefaultGRPCServer, std::nullopt, -1, -1, qvlog::New(&lo),
                                          nullptr, UnixSocketConfig{"", "", t, ""}, kBrokerWait,
                                          [listener] { (void)listener->Close(); }});
    ASSERT_TRUE(server.Init().ok());
    std::thread serving([&] { server.Serve(*listener); });
    ASSERT_TRUE(p->drain);
    EXPECT_TRUE(p->drain(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    // Nobody calls Stop here, so the join returns only if closing the listener was enough to end
    // Serve.
    serving.join();
    EXPECT_FALSE(std::filesystem::exists(listener->Address()));
    // A zero wait only looks at the signal; after the join, Serve can no longer set it late.
    EXPECT_FALSE(server.DoneCh().WaitFor(std::chrono::milliseconds(0)));
    // Nothing failed: the listener was closed on purpose.
    EXPECT_EQ(logs->str().find("grpc server"), std::string::npos);
  }
  std::error_code ec;
  std::filesystem::remove_all(t, ec);
}

TEST(GRPCServerInit, RefusesPluginsThatAreNotGRPC) {
  GRPCServer server(GRPCServer::Options{{{"old", std::make_shared<oldPlugin>()}}, DefaultGRPCServer, std::nullopt, -1,
                                        -1, qvlog::New(), nullptr, {}});
  // The name in the message is the plugin's key in the map, in quotes.
  EXPECT_EQ(server.Init().Text(), "\"old\" is not a GRPC-compatible plugin");
}

TEST(GRPCServerConfig, IsJSON) {
  GRPCServer server(GRPCServer::Options{{}, DefaultGRPCServer, std::nullopt, -1, -1, qvlog::New(), nullptr, {}});
  // Holds without Init or Serve having run; the final newline is part of the text.
  EXPECT_EQ(server.Config(), "{\"stdout_addr\":\"\",\"stderr_addr\":\"\"}\n");
}

}  // namespace
}  // namespace plugin
