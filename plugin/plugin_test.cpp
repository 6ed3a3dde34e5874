/*
 * Drives the service's stream form of Execute against a recording stream instead of a gRPC call,
 * and checks the output writers, the plugin's registration and the handshake on their own. The
 * Execute tests depend on an order: the broker's loop runs on its own thread, a request announces
 * its engine connections before Execute dials them, and the test ends the stream by hand
 * afterwards. The default logger is shared by the process and writes to a buffer meanwhile, so log
 * lines can be checked too.
 */
#include "plugin/plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/plugin/plugintest/plugintest.h"

#include "platform/stdlog/stdlog.h"

namespace plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using stacksproto1::CommandRequest;
using stacksproto1::CommandResponse;

// The host's announcements; connections are made lazily, so the address
// need not exist.
class announcer : public plugintest::Streamer {
 public:
  void Announce(uint32_t id, const std::string& network) {
    Streamer::Announce(id, network, "/nonexistent/engine.sock");
  }
};

// The call's stream: records what is sent.
class fakeStream : public CommandService_ExecuteServer {
 public:
  // The context is cancellable so that End() can play the end of the call; Execute derives the
  // command's context from it and registers its cancel watcher on it.
  fakeStream() {
    auto [ctx, cancel] = context::WithCancel(context::Context::Background());
    ctx_ = ctx;
    end_ = cancel;
  }
  const context::Context& Context() const override { return ctx_; }
  std::optional<Metadata> IncomingMetadata() const override { return md; }
  errors::Error Send(const CommandResponse& resp) override {
    // A refused response is not recorded, so sent holds just what got through.
    if (failSends) return errors::New("stream broken");
    sent.push_back(resp);
    return nullptr;
  }
  // The call is over.
  void End() { end_(); }

  // Present but empty by default, so Execute logs missing metadata only where a test resets it.
  std::optional<Metadata> md = Metadata{};
  bool failSends = false;
  std::vector<CommandResponse> sent;

 private:
  context::Context ctx_;
  context::CancelFunc end_;
};

// Flattens the response's oneof into one string to compare. Exit code 0 gives "exit 0", which
// stays distinct from a response with no member set, "empty".
std::string describe(const CommandResponse& r) {
  switch (r.data_case()) {
    case CommandResponse::kExitCode:
      return "exit " + std::to_string(r.exitcode());
    case CommandResponse::kStdout:
      return "stdout " + r.stdout();
    case CommandResponse::kStderr:
      return "stderr " + r.stderr();
    default:
      return "empty";
  }
}

class ExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldLog_ = stdlog::Default().Output();
    // The buffer and the zero flags apply to the whole process until TearDown puts the old writer
    // and the standard flags back.
    stdlog::Default().SetOutput(log_);
    stdlog::Default().SetFlags(0);
    host_ = std::make_shared<announcer>();
    broker_ = std::make_shared<GRPCBroker>(host_, std::nullopt, UnixSocketConfig{}, nullptr);
    run_ = std::thread([b = broker_] { b->Run(); });
    // The implementation can be null because Execute builds its own command root and does not
    // touch impl_. No drain is given either, so the root gets no BeforeExit.
    server_ = std::make_unique<GRPCStacksServer>(broker_, nullptr);
  }
  void TearDown() override {
    (void)broker_->Close();
    // The thread must be joined before the fixture goes away: destroying a std::thread that is
    // still joinable terminates the process.
    run_.join();
    stdlog::Default().SetOutput(oldLog_);
    stdlog::Default().SetFlags(stdlog::LstdFlags);
  }

  CommandRequest request(std::vector<std::string> args, const std::string& network = "unix") {
    CommandRequest req;
    for (auto& a : args) req.add_args(a);
    req.set_dependencies_server(11);
    req.set_packages_server(12);
    req.set_stacks_server(13);
    // Announced in the order Execute dials: stacks 13, packages 12, dependencies 11. The three ids
    // differ, so each connection has its own announcement.
    for (uint32_t id : {13u, 12u, 11u}) host_->Announce(id, network);
    return req;
  }

  std::vector<std::string> sent(const fakeStream& s) {
    std::vector<std::string> out;
    for (const auto& r : s.sent) out.push_back(describe(r));
    return out;
  }

  std::shared_ptr<io::Buffer> log_ = std::make_shared<io::Buffer>();
  std::shared_ptr<io::Writer> oldLog_;
  std::shared_ptr<announcer> host_;
  std::shared_ptr<GRPCBroker> broker_;
  std::thread run_;
  std::unique_ptr<GRPCStacksServer> server_;
};

const char kCancelled[] = "[INFO] Context cancelled, initiating graceful shutdown\n";

TEST_F(ExecuteTest, VersionStreamsEachWriteThenTheExitCode) {
  fakeStream stream;
  EXPECT_TRUE(server_->Execute(request({"version"}), stream).ok());
  EXPECT_THAT(sent(stream), ElementsAre("stdout Zorvath Stacks Plugin version: v1.4.0\non linux_amd64", "stdout \n",
                                        "exit 0"));
  std::string log = log_->str();
  EXPECT_THAT(log, HasSubstr("[TRACE] Plugin Execute with args [version]\n"));
  EXPECT_THAT(log, HasSubstr("[TRACE] sending command response to stdout: \"Zorvath Stacks Plugin version: "
                             "v1.4.0\\non linux_amd64\"\n"));
  EXPECT_THAT(log, HasSubstr("[TRACE] Plugin Execute sending ExitCode 0\n"));
  EXPECT_EQ(log.find(kCancelled), std::string::npos);  // the call is not over yet

  stream.End();
  // The watcher runs on the thread that ends the call.
  log = log_->str();
  // Fatal on purpose: were the line missing, find and rfind below would both give npos and compare
  // equal.
  ASSERT_THAT(log, HasSubstr(kCancelled));
  EXPECT_EQ(log.find(kCancelled), log.rfind(kCancelled));  // once
}

TEST_F(ExecuteTest, NoArgumentsGiveTheTopLevelHelpAnd127) {
  fakeStream stream;
  EXPECT_TRUE(server_->Execute(request({}), stream).ok());
  ASSERT_FALSE(stream.sent.empty());
  EXPECT_EQ(describe(stream.sent.back()), "exit 127");
  std::string err;
  // The help may come in several writes, hence several responses, so the pieces are joined before
  // the text is searched.
  for (const auto& r : stream.sent) {
    EXPECT_NE(r.data_case(), CommandResponse::kStdout);
    if (r.data_case() == CommandResponse::kStderr) err += r.stderr();
  }
  EXPECT_THAT(err, HasSubstr("Usage: zorvath stacks"));
  EXPECT_THAT(log_->str(), HasSubstr("[TRACE] Plugin Execute with args []\n"));
  stream.End();
}

TEST_F(ExecuteTest, MissingMetadataIsLoggedAndTheCommandRuns) {
  fakeStream stream;
  stream.md.reset();
  EXPECT_TRUE(server_->Execute(request({"version"}), stream).ok());
  EXPECT_THAT(log_->str(), HasSubstr("[ERROR] Couldn't extract metadata headers from incoming context\n"));
  EXPECT_EQ(describe(stream.sent.back()), "exit 0");
  stream.End();
}

TEST_F(ExecuteTest, FailedDialEndsTheCallBeforeAnythingIsSent) {
  CommandRequest req;
  req.add_args("version");
  req.set_stacks_server(21);
  req.set_packages_server(22);
  // Id 23 gets no announcement: the call has to end at its first dial, that of the stacks server.
  req.set_dependencies_server(23);
  host_->Announce(21, "udp");
  host_->Announce(22, "unix");
  fakeStream stream;
  errors::Error err = server_->Execute(req, stream);
  EXPECT_EQ(err.Text(), "unknown address type: udp");
  EXPECT_TRUE(stream.sent.empty());
  EXPECT_EQ(log_->str().find("Plugin Execute with args"), std::string::npos);
  // The packages id was never dialled: its announcement is still there.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(broker_->Dial(22).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBrokerWait);
  stream.End();
  // The watcher is registered before the first dial, so even a call that failed there logs the
  // cancellation once its context ends.
  EXPECT_THAT(log_->str(), HasSubstr(kCancelled));
}

TEST_F(ExecuteTest, FailingExitCodeSendIsTheCallsError) {
  fakeStream stream;
  stream.failSends = true;
  // The version text's sends fail as well, but Execute returns the error of its last send, the one
  // carrying the exit code.
  EXPECT_EQ(server_->Execute(request({"version"}), stream).Text(), "stream broken");
  stream.End();
}

TEST(Writers, EveryWriteIsOneResponse) {
  std::vector<CommandResponse> got;
  SendFunc send = [&](const CommandResponse& r) -> errors::Error {
    got.push_back(r);
    return nullptr;
  };
  sendStdoutOnWrite out(send);
  sendStderrOnWrite err(send);
  EXPECT_EQ(out.Write("abc").n, 3u);
  io::WriteResult empty = err.Write("");
  EXPECT_EQ(empty.n, 0u);
  EXPECT_TRUE(empty.err.ok());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data_case(), CommandResponse::kStdout);
  EXPECT_EQ(got[0].stdout(), "abc");
  EXPECT_EQ(got[1].data_case(), CommandResponse::kStderr);  // set, and empty
  EXPECT_EQ(got[1].stderr(), "");

  sendStdoutOnWrite broken([](const CommandResponse&) { return errors::New("gone"); });
  io::WriteResult r = broken.Write("xyz");
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err.Text(), "gone");
}

TEST(Writers, AWriteAboveOneMebibyteGoesOutInPiecesInOrder) {
  std::vector<CommandResponse> got;
  int failAt = -1;  // the response that fails to send
  SendFunc send = [&](const CommandResponse& r) -> errors::Error {
    // Counts the responses already taken: with failAt 1 the first is recorded and the second
    // refused, so Write reports 1048576 bytes sent. At -1 nothing is refused.
    if (static_cast<int>(got.size()) == failAt) return errors::New("gone");
    got.push_back(r);
    return nullptr;
  };
  std::string data(kMaxResponseData * 2 + 5, '\0');
  // The pattern repeats every 7 bytes, which does not divide 1048576, so the second piece starts
  // with '4' where the first starts with '0'. Swapped pieces would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('0' + i % 7);
  sendStdoutOnWrite out(send);
  EXPECT_EQ(out.Write(data).n, data.size());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].stdout().size(), kMaxResponseData);
  EXPECT_EQ(got[2].stdout().size(), 5u);
  EXPECT_EQ(got[0].stdout() + got[1].stdout() + got[2].stdout(), data);
  got.clear();
  EXPECT_EQ(out.Write(std::string(kMaxResponseData, 'x')).n, kMaxResponseData);
  EXPECT_EQ(got.size(), 1u);  // exactly the limit: one message

  got.clear();
  failAt = 1;
  io::WriteResult r = out.Write(data);
  EXPECT_EQ(r.n, kMaxResponseData);
  EXPECT_EQ(r.err.Text(), "gone");
}

TEST(StacksPlugin, OnlyServesGRPC) {
  GRPCStacksPlugin p;
  const char want[] = "stacksplugin only implements gRPC servers";
  EXPECT_EQ(p.Server().Text(), want);
  EXPECT_EQ(p.Client().Text(), want);
  EXPECT_EQ(p.GRPCClient(context::Context::Background(), nullptr, nullptr).Text(), want);
}

TEST(StacksPlugin, RegistersTheCommandService) {
  RPCServer server(ServerOptions{});
  GRPCStacksPlugin p;
  // A null broker is enough here: the service stores it and would need it only to dial during a
  // call, and no call is made.
  EXPECT_TRUE(p.GRPCServer(nullptr, server).ok());
  EXPECT_TRUE(server.Start().ok());
  server.Shutdown();
  EXPECT_STREQ(stacksproto1::CommandService::service_full_name(), "stacksproto1.CommandService");
}

TEST(HandshakeConfig, CookieIs128HexDigits) {
  HandshakeConfig h = Handshake();
  EXPECT_EQ(h.ProtocolVersion, 1u);
  EXPECT_EQ(h.MagicCookieKey, "ZV_STACKS_MAGIC_COOKIE");
  // The value is written as two literals of 64 characters that the compiler joins; losing one
  // would leave 64.
  EXPECT_EQ(h.MagicCookieValue.size(), 128u);
  EXPECT_EQ(h.MagicCookieValue.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace plugin
