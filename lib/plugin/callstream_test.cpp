/*
 * Runs blocking call bodies on a real gRPC server, with a client in the same process at the other
 * end of a socket pair. Each test hands serve a service, mostly one whose method runs a lambda as
 * its body, then starts the call from the client and compares what the two ends saw. Bodies run on
 * threads of their own, so they report through promises. Between them the tests end a call by the
 * body's return, the client's cancel, the end of the client's messages and the server's shutdown.
 */
#include "lib/plugin/callstream.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <grpcpp/create_channel_posix.h>
#include <grpcpp/impl/codegen/client_callback.h>
#include <grpcpp/impl/codegen/rpc_method.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "lib/plugin/grpc_server.h"
#include "lib/plugin/internal/plugin/services.h"

namespace plugin {
namespace {

using ::testing::ElementsAre;

using events = std::vector<std::string>;

// What a body saw once an operation failed: the failure, then how the
// call's context ended (a failure may come before the cancel does).
events endedAfter(const char* failure, const context::Context& ctx) {
  ctx.Wait();  // no deadline: only the call's end ends it
  return {failure, ctx.Err().Text()};
}

// The standard-stream and broker methods with bodies of the test's.
class stdioBody : public GRPCStdioServer {
 public:
  explicit stdioBody(std::function<grpc::Status(CallWriter<StdioData>&)> body) : body_(std::move(body)) {}
  grpc::ServerWriteReactor<StdioData>* StreamStdio(grpc::CallbackServerContext*,
                                                   const google::protobuf::Empty*) override {
    // Each call gets a copy of the body, but what the lambda captured by reference is still the
    // test's own and must live while the body runs.
    return ServeWriteCall<StdioData>(body_);
  }

 private:
  std::function<grpc::Status(CallWriter<StdioData>&)> body_;
};

class brokerBody : public GRPCBrokerServer {
 public:
  explicit brokerBody(std::function<grpc::Status(CallReaderWriter<ConnInfo, ConnInfo>&)> body)
      : body_(std::move(body)) {}
  grpc::ServerBidiReactor<ConnInfo, ConnInfo>* StartStream(grpc::CallbackServerContext*) override {
    return ServeBidiCall<ConnInfo, ConnInfo>(body_);
  }

 private:
  std::function<grpc::Status(CallReaderWriter<ConnInfo, ConnInfo>&)> body_;
};

StdioData chunk(const std::string& data) {
  StdioData d;
  d.set_channel(StdioData::STDOUT);
  d.set_data(data);
  return d;
}

// A server with the given services, reached over one socket pair.
class CallStreamTest : public ::testing::Test {
 protected:
  void serve(std::vector<std::shared_ptr<grpc::Service>> services) {
    // The order matters: services are registered before Start, and the connection is handed over
    // once the server runs.
    server_ = DefaultGRPCServer(ServerOptions{});
    for (auto& s : services) server_->RegisterService(std::move(s));
    ASSERT_TRUE(server_->Start().ok());
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    server_->AddConnection(Conn(fds[0]));
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // The channel takes over fds[1], which gRPC requires to be non-blocking. The name is only a
    // label, as there is no address to resolve or dial.
    channel_ = grpc::CreateInsecureChannelFromFd("callstream", fds[1]);
  }
  void TearDown() override {
    // The guard covers a test that ended before serve had made a server.
    if (server_) server_->Shutdown();
  }

  std::unique_ptr<grpc::ClientReader<StdioData>> streamStdio(grpc::ClientContext* ctx) {
    google::protobuf::Empty req;
    // The call is built from the method's name and kind, without a generated stub. Creating the
    // reader also sends the single request, so req may be a local, while ctx must outlive the
    // reader.
    return std::unique_ptr<grpc::ClientReader<StdioData>>(grpc::internal::ClientReaderFactory<StdioData>::Create(
        channel_.get(), grpc::internal::RpcMethod(kStreamStdioMethod, grpc::internal::RpcMethod::SERVER_STREAMING),
        ctx, req));
  }
  std::unique_ptr<grpc::ClientReaderWriter<ConnInfo, ConnInfo>> startStream(grpc::ClientContext* ctx) {
    return std::unique_ptr<grpc::ClientReaderWriter<ConnInfo, ConnInfo>>(
        grpc::internal::ClientReaderWriterFactory<ConnInfo, ConnInfo>::Create(
            channel_.get(), grpc::internal::RpcMethod(kStartStreamMethod, grpc::internal::RpcMethod::BIDI_STREAMING),
            ctx));
  }

  std::unique_ptr<RPCServer> server_;
  std::shared_ptr<grpc::Channel> channel_;
};

TEST_F(CallStreamTest, WritesArriveInOrderAndTheBodysStatusEndsTheCall) {
  std::promise<bool> doneAfterReturn;
  serve({std::make_shared<stdioBody>([&](CallWriter<StdioData>& stream) {
    for (const char* d : {"a", "bc", "def"}) {
      if (!stream.Write(chunk(d))) return grpc::Status(grpc::StatusCode::INTERNAL, "write failed");
    }
    // The context ends once the body has returned, not before.
    auto reg = std::make_shared<context::Registration>();
    *reg = stream.Context().OnCancel([&doneAfterReturn, reg] { doneAfterReturn.set_value(true); });
    // The body is still running, so its context must be live. The callback registered above holds
    // reg, which keeps the registration from going away with this scope.
    EXPECT_FALSE(stream.Context().Done());
    return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the body's own");
  })});
  grpc::ClientContext ctx;
  auto reader = streamStdio(&ctx);
  std::vector<std::string> got;
  StdioData d;
  while (reader->Read(&d)) got.push_back(d.data());
  EXPECT_THAT(got, ElementsAre("a", "bc", "def"));
  grpc::Status status = reader->Finish();
  EXPECT_EQ(status.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
  EXPECT_EQ(status.error_message(), "the body's own");
  // Finishing ends the context before the status goes out; if it did not, this would wait forever.
  EXPECT_TRUE(doneAfterReturn.get_future().get());
}

TEST_F(CallStreamTest, TheClientsCancelEndsTheContextAndFailsWrites) {
  std::promise<events> end;
  serve({std::make_shared<stdioBody>([&](CallWriter<StdioData>& stream) {
    // After the first write endedAfter holds the body until the cancel has arrived, so the second
    // write surely comes later.
    events e = endedAfter(stream.Write(chunk("first")) ? "wrote" : "write failed", stream.Context());
    // Cancelled sets its flag before it ends the context, so this write fails without being
    // started.
    e.push_back(stream.Write(chunk("late")) ? "wrote" : "write failed");
    end.set_value(e);
    return grpc::Status::OK;
  })});
  grpc::ClientContext ctx;
  auto reader = streamStdio(&ctx);
  StdioData d;
  // Receiving the message first makes sure the cancel can't overtake the first write.
  ASSERT_TRUE(reader->Read(&d));
  EXPECT_EQ(d.data(), "first");
  ctx.TryCancel();
  EXPECT_THAT(end.get_future().get(), ElementsAre("wrote", "context canceled", "write failed"));
  // The body returned OK, but a client that cancelled its call sees CANCELLED.
  EXPECT_EQ(reader->Finish().error_code(), grpc::StatusCode::CANCELLED);
}

TEST_F(CallStreamTest, AWriteWaitingForTheClientFailsOnceTheCallIsCancelled) {
  std::promise<events> end;
  std::promise<void> blocked;
  serve({std::make_shared<stdioBody>([&](CallWriter<StdioData>& stream) {
    // The client reads nothing: the writes fill the transport's windows
    // until one waits.
    std::string big(1 << 20, 'x');
    bool announced = false;
    int wrote = 0;
    while (stream.Write(chunk(big))) {
      // Two finished writes are the signal that the body is well under way. The cancel may reach
      // it during a write or between two; the loop ends either way.
      if (++wrote == 2 && !announced) {
        announced = true;
        blocked.set_value();
      }
    }
    // Had a write failed before the second one finished, the promise would still be unset and the
    // test would wait forever.
    if (!announced) blocked.set_value();
    end.set_value(endedAfter("write failed", stream.Context()));
    return grpc::Status::OK;
  })});
  grpc::ClientContext ctx;
  auto reader = streamStdio(&ctx);
  blocked.get_future().wait();
  ctx.TryCancel();
  EXPECT_THAT(end.get_future().get(), ElementsAre("write failed", "context canceled"));
  (void)reader->Finish();
}

TEST_F(CallStreamTest, BidiReadsAndWritesGoBothWaysUntilTheClientFinishes) {
  serve({std::make_shared<brokerBody>([](CallReaderWriter<ConnInfo, ConnInfo>& stream) {
    ConnInfo in;
    // Read returns false once the client has finished sending, which leads to the EOF status
    // below.
    while (stream.Read(&in)) {
      ConnInfo out;
      out.set_service_id(in.service_id() * 10);
      if (!stream.Write(out)) return grpc::Status(grpc::StatusCode::INTERNAL, "write failed");
    }
    return grpc::Status(grpc::StatusCode::UNKNOWN, "EOF");
  })});
  grpc::ClientContext ctx;
  auto rw = startStream(&ctx);
  std::vector<uint32_t> got;
  for (uint32_t id : {1u, 2u, 3u}) {
    ConnInfo m;
    m.set_service_id(id);
    ASSERT_TRUE(rw->Write(m));
    ConnInfo r;
    // Each message is answered before the next is sent, so ids 1, 2, 3 come back in order as 10,
    // 20, 30.
    ASSERT_TRUE(rw->Read(&r));
    got.push_back(r.service_id());
  }
  EXPECT_THAT(got, ElementsAre(10u, 20u, 30u));
  // Closes only the client's sending side; the status can still come back.
  rw->WritesDone();
  grpc::Status status = rw->Finish();
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNKNOWN);
  EXPECT_EQ(status.error_message(), "EOF");
}

TEST_F(CallStreamTest, TheServersShutdownEndsAWaitingReadAndTheContext) {
  std::promise<void> reading;
  std::promise<events> end;
  serve({std::make_shared<brokerBody>([&](CallReaderWriter<ConnInfo, ConnInfo>& stream) {
    // Signalled just before the read, so the shutdown may come shortly before it or while it
    // waits; the read fails in both cases.
    reading.set_value();
    ConnInfo in;
    end.set_value(endedAfter(stream.Read(&in) ? "read" : "read failed", stream.Context()));
    return grpc::Status::OK;
  })});
  grpc::ClientContext ctx;
  auto rw = startStream(&ctx);
  reading.get_future().wait();
  server_->Shutdown();  // returns once the body has returned
  auto f = end.get_future();
  // Only polls: a blocking get would hide a Shutdown that returned too early.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_THAT(f.get(), ElementsAre("read failed", "context canceled"));
  (void)rw->Finish();
}

// The status of a call whose first read fails.
template <class Stream, class Msg>
std::string failedAtOnce(Stream& stream) {
  Msg m;
  if (stream.Read(&m)) return "a message";
  // Finish is reached only after a failed read, when no message is left before the status.
  grpc::Status status = stream.Finish();
  return std::to_string(status.error_code()) + " " + status.error_message();
}

TEST_F(CallStreamTest, MethodsNotProvidedAnswerNotImplemented) {
  serve({std::make_shared<GRPCStdioServer>(), std::make_shared<GRPCBrokerServer>()});
  // The code prints as its number, so the first text expected is "12 method StreamStdio not
  // implemented".
  const std::string unimplemented = std::to_string(grpc::StatusCode::UNIMPLEMENTED);
  // A ClientContext serves one call only, hence two.
  grpc::ClientContext stdioCtx, brokerCtx;
  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template arguments.
  EXPECT_EQ((failedAtOnce<grpc::ClientReader<StdioData>, StdioData>(*streamStdio(&stdioCtx))),
            unimplemented + " method StreamStdio not implemented");
  EXPECT_EQ((failedAtOnce<grpc::ClientReaderWriter<ConnInfo, ConnInfo>, ConnInfo>(*startStream(&brokerCtx))),
            unimplemented + " method StartStream not implemented");
}

}  // namespace
}  // namespace plugin
