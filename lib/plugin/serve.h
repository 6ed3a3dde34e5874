// Serving: turns the process into a plugin of the host. The host starts
// the plugin with the handshake environment, reads one handshake line from
// its standard output, connects to the Unix socket named there and speaks
// gRPC to it until it calls the controller's shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/plugin/grpc_server.h"
#include "lib/plugin/plugin.h"
#include "lib/qvlog/logger.h"
#include "platform/io/io.h"
#include "platform/timing/timing.h"

namespace plugin {

// The core protocol version: the version of the handshake itself.
inline constexpr int kCoreProtocolVersion = 1;

struct HandshakeConfig {
  // The application protocol version of ServeConfig::Plugins.
  unsigned ProtocolVersion = 0;
  // The environment variable that must hold MagicCookieValue.
  std::string MagicCookieKey;
  std::string MagicCookieValue;
};

struct ServeConfig {
  HandshakeConfig Handshake;
  PluginSet Plugins;
  // Further plugin sets by application protocol version.
  std::map<int, PluginSet> VersionedPlugins;
  // When present, the gRPC transport can be chosen.
  ServerFactory GRPCServerFactory;
  // The library's logger; serving makes one when empty.
  qvlog::LoggerPtr Logger;
};

// Serves until the host shuts the plugin down, then returns. Ends the
// process itself on a wrong cookie (1), when the forwarding pipes cannot be
// made (1) and when the server certificate cannot be made (2).
void Serve(ServeConfig& cfg);

// ---- the steps of serving, each usable on its own ----

// What serving takes from the process's environment, all set by the host
// before it starts us. serveEnvFromProcess and unixSocketConfigFromEnv hold
// the package's getenv calls; the steps below take the values.
struct ServeEnv {
  std::optional<std::string> MagicCookie;  // the value under the handshake's cookie key, if set
  std::string ProtocolVersions;            // PLUGIN_PROTOCOL_VERSIONS
  std::string ClientCert;                  // PLUGIN_CLIENT_CERT
  std::string MultiplexGRPC;               // PLUGIN_MULTIPLEX_GRPC
  UnixSocketConfig UnixSocket;             // unixSocketConfigFromEnv
  // For test hosts only, so that a test of a host that never answers ends
  // soon: how long, in milliseconds (a positive integer; anything else
  // keeps the 5 s), the broker waits for the host's answers
  // (ZV_TEST_BROKER_WAIT_MS) and the multiplexer for the host's connection
  // (ZV_TEST_SESSION_WAIT_MS).
  std::optional<timing::Duration> TestBrokerWait;
  std::optional<timing::Duration> TestSessionWait;
};
ServeEnv serveEnvFromProcess(const std::string& cookieKey);

// The result of protocol negotiation.
struct NegotiatedProtocol {
  int Version = 0;
  std::string Protocol;  // "grpc" or "netrpc"
  PluginSet Plugins;
};

// Picks the highest version of the configuration's plugin sets that the
// host accepts (versions, the value of PLUGIN_PROTOCOL_VERSIONS), else the
// lowest; pieces that are not integers are reported on errOut and skipped.
NegotiatedProtocol protocolVersion(ServeConfig& cfg, std::string_view versions, io::Writer& errOut);

// "%d|%d|%s|%s|%s|%s", plus "|true" when multiplex is non-empty, and a line feed.
std::string handshakeLine(int app_version, const std::string& network, const std::string& address,
                          const std::string& protocol, const std::string& cert_b64, const std::string& multiplex);

// Sets up automatic mutual TLS for the host's certificate (PEM): a new
// server certificate, and the host's certificates as the trust pool (a pool
// that trusts nothing when none parses, which is logged). A failure to make
// or load the certificate is logged ("failed to generate server
// certificate", "failed to parse server certificate") and returned.
struct AutoTLS {
  TLSConfig Config;
  std::string CertBase64;  // the certificate's DER, for the handshake line
};
errors::Result<AutoTLS> autoMTLS(const std::string& client_cert_pem, const qvlog::LoggerPtr& logger);

}  // namespace plugin
