#include "lib/plugin/serve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/io/io.h"
#include "tests/testutil/env.h"

namespace plugin {
namespace {

using ::testing::HasSubstr;

class grpcOnly : public Plugin, public GRPCPlugin {
 public:
  errors::Error Server() override { return nullptr; }
  errors::Error Client() override { return nullptr; }
  errors::Error GRPCServer(std::shared_ptr<GRPCBroker>, RPCServer&) override { return nullptr; }
  errors::Error GRPCClient(const context::Context&, std::shared_ptr<GRPCBroker>,
                           std::shared_ptr<grpc::Channel>) override {
    return nullptr;
  }
};

class rpcOnly : public Plugin {
 public:
  errors::Error Server() override { return nullptr; }
  errors::Error Client() override { return nullptr; }
};

ServeConfig configWith(std::map<int, PluginSet> versioned) {
  ServeConfig cfg;
  cfg.Handshake.ProtocolVersion = 1;
  cfg.Plugins = {{"stacks", std::make_shared<grpcOnly>()}};
  cfg.VersionedPlugins = std::move(versioned);
  cfg.GRPCServerFactory = DefaultGRPCServer;
  return cfg;
}

TEST(ProtocolVersion, NegotiatesTheHighestVersionTheHostAccepts) {
  struct Case {
    std::string host;
    int want;
    std::string errOut;
  };
  const PluginSet v2 = {{"stacks", std::make_shared<grpcOnly>()}};
  for (const Case& c : {Case{"", 1, ""}, Case{"1", 1, ""}, Case{"2,3", 2, ""}, Case{"1,2", 2, ""},
                        Case{"2,1", 2, ""}, Case{"3", 1, ""}, Case{"+2", 2, ""},
                        Case{"1, 2", 1, "server sent invalid plugin version \" 2\"\n"},
                        Case{"x,,2", 2, "server sent invalid plugin version \"x\"\n"
                                        "server sent invalid plugin version \"\"\n"},
                        // The host's integers are 64-bit: larger versions are
                        // valid, only not offered here.
                        Case{"3000000000", 1, ""}, Case{"3000000000,2", 2, ""},
                        Case{"9223372036854775807,-9223372036854775808", 1, ""},
                        Case{"9223372036854775808", 1, "server sent invalid plugin version \"9223372036854775808\"\n"},
                        Case{"+-2,--2", 1, "server sent invalid plugin version \"+-2\"\n"
                                           "server sent invalid plugin version \"--2\"\n"}}) {
    ServeConfig cfg = configWith({{2, v2}});
    io::Buffer errOut;
    NegotiatedProtocol got = protocolVersion(cfg, c.host, errOut);
    EXPECT_EQ(got.Version, c.want) << c.host;
    EXPECT_EQ(got.Protocol, "grpc") << c.host;
    EXPECT_EQ(errOut.str(), c.errOut) << c.host;
    EXPECT_EQ(cfg.VersionedPlugins.size(), 2u);  // Plugins joined in under version 1
  }
}

TEST(ProtocolVersion, TransportFollowsThePluginKind) {
  ServeConfig cfg;
  cfg.Handshake.ProtocolVersion = 1;
  cfg.Plugins = {{"old", std::make_shared<rpcOnly>()}};
  cfg.GRPCServerFactory = DefaultGRPCServer;
  io::Buffer errOut;
  EXPECT_EQ(protocolVersion(cfg, "1", errOut).Protocol, "netrpc");

  // Without a gRPC server factory there is no gRPC transport.
  ServeConfig noFactory = configWith({});
  noFactory.GRPCServerFactory = nullptr;
  EXPECT_EQ(protocolVersion(noFactory, "1", errOut).Protocol, "netrpc");
}

TEST(Handshake, LineFields) {
  EXPECT_EQ(handshakeLine(1, "unix", "/tmp/plugin1", "grpc", "", ""), "1|1|unix|/tmp/plugin1|grpc|\n");
  EXPECT_EQ(handshakeLine(1, "unix", "/tmp/plugin1", "grpc", "QUJD", ""), "1|1|unix|/tmp/plugin1|grpc|QUJD\n");
  // Any non-empty multiplex setting adds the seventh field, even "false".
  EXPECT_EQ(handshakeLine(1, "unix", "/p", "grpc", "", "false"), "1|1|unix|/p|grpc||true\n");
  EXPECT_EQ(handshakeLine(1, "unix", "/p", "grpc", "", "TRUE"), "1|1|unix|/p|grpc||true\n");
}

TEST(ServeEnv, FromTheProcess) {
  testutil::ScopedEnv cookie("ZV_TEST_COOKIE", "c00k1e");
  testutil::ScopedEnv versions("PLUGIN_PROTOCOL_VERSIONS", "5,6");
  testutil::ScopedEnv cert("PLUGIN_CLIENT_CERT", "PEM");
  testutil::ScopedEnv mux("PLUGIN_MULTIPLEX_GRPC", "true");
  testutil::ScopedEnv group("PLUGIN_UNIX_SOCKET_GROUP", "wheel");
  ServeEnv env = serveEnvFromProcess("ZV_TEST_COOKIE");
  EXPECT_EQ(env.MagicCookie, "c00k1e");
  EXPECT_EQ(env.ProtocolVersions, "5,6");
  EXPECT_EQ(env.ClientCert, "PEM");
  EXPECT_EQ(env.MultiplexGRPC, "true");
  EXPECT_EQ(env.UnixSocket.Group, "wheel");

  // An empty cookie is a cookie; a missing one is not.
  testutil::ScopedEnv empty("ZV_TEST_COOKIE", "");
  EXPECT_EQ(serveEnvFromProcess("ZV_TEST_COOKIE").MagicCookie, "");
  testutil::ScopedEnv none("ZV_TEST_COOKIE", std::nullopt);
  EXPECT_EQ(serveEnvFromProcess("ZV_TEST_COOKIE").MagicCookie, std::nullopt);
}

TEST(ServeEnv, ATestHostsWaitIsAPositiveNumberOfMilliseconds) {
  struct Case {
    std::optional<std::string> value;
    std::optional<timing::Duration> want;
  };
  for (const Case& c : {Case{"250", std::chrono::milliseconds(250)}, Case{"1", std::chrono::milliseconds(1)},
                        Case{std::nullopt, std::nullopt}, Case{"", std::nullopt}, Case{"0", std::nullopt},
                        Case{"-5", std::nullopt}, Case{"+5", std::nullopt}, Case{"5s", std::nullopt},
                        Case{" 5", std::nullopt}, Case{"99999999999999999999", std::nullopt}}) {
    testutil::ScopedEnv broker("ZV_TEST_BROKER_WAIT_MS", c.value);
    testutil::ScopedEnv session("ZV_TEST_SESSION_WAIT_MS", "7");
    ServeEnv env = serveEnvFromProcess("ZV_TEST_COOKIE");
    EXPECT_EQ(env.TestBrokerWait, c.want) << c.value.value_or("<unset>");
    EXPECT_EQ(env.TestSessionWait, std::chrono::milliseconds(7));
  }
}

TEST(AutoMTLS, UnparseableHostCertificateTrustsNobody) {
  auto out = std::make_shared<io::Buffer>();
  qvlog::LoggerOptions opts;
  opts.Level = qvlog::Level::Trace;
  opts.JSONFormat = true;
  opts.Output = out;
  auto tls = autoMTLS("not a certificate", qvlog::New(&opts));
  ASSERT_TRUE(tls.ok()) << tls.error().Text();
  EXPECT_THAT(out->str(), HasSubstr("\"@message\":\"client cert provided but failed to parse\""));
  EXPECT_THAT(out->str(), HasSubstr("\"cert\":\"not a certificate\""));
  // Not empty: an empty pool would mean the system's roots.
  EXPECT_THAT(tls->Config.Roots, HasSubstr("BEGIN CERTIFICATE"));
  EXPECT_EQ(tls->CertBase64.find('='), std::string::npos);
}

}  // namespace
}  // namespace plugin
