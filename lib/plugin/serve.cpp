#include "lib/plugin/serve.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/errors/errors.h"
#include "platform/flag/flag.h"
#include "platform/stdio/stdio.h"
#include "platform/text/format.h"

namespace plugin {

namespace {

// A decimal integer with an optional sign and nothing else, in the 64-bit
// range of the host's integers.
errors::Result<int64_t> parseInt(std::string_view s) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  bool neg = false;
  if (first != last && (*first == '+' || *first == '-')) {
    neg = *first == '-';
    ++first;
  }
  // Unsigned, so that a second sign is refused.
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (first == last || ec != std::errc() || end != last) return errors::New("not a decimal integer");
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (v > limit) return errors::New("out of range");
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

[[noreturn]] void exitNow(int status) {
  // Running handlers and static destructors must not race: end here.
  ::_exit(status);
}

}  // namespace

NegotiatedProtocol protocolVersion(ServeConfig& cfg, std::string_view versions, io::Writer& errOut) {
  std::vector<int64_t> accepted;
  if (!versions.empty()) {
    size_t start = 0;
    for (;;) {
      size_t comma = versions.find(',', start);
      std::string_view piece = versions.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                        : comma - start);
      if (auto v = parseInt(piece); v.ok()) {
        accepted.push_back(*v);
      } else {
        // A line of its own, so the host's log reader does not glue it to
        // the next line.
        errOut.Write(text::Sprintf("server sent invalid plugin version %q\n", piece));
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  std::sort(accepted.rbegin(), accepted.rend());

  if (!cfg.Plugins.empty()) cfg.VersionedPlugins[static_cast<int>(cfg.Handshake.ProtocolVersion)] = cfg.Plugins;

  NegotiatedProtocol out{static_cast<int>(cfg.Handshake.ProtocolVersion), "netrpc", cfg.Plugins};
  for (auto it = cfg.VersionedPlugins.rbegin(); it != cfg.VersionedPlugins.rend(); ++it) {
    out.Version = it->first;
    out.Plugins = it->second;
    if (cfg.GRPCServerFactory && !out.Plugins.empty()) {
      const auto& first = out.Plugins.begin()->second;
      out.Protocol = dynamic_cast<GRPCPlugin*>(first.get()) != nullptr ? "grpc" : "netrpc";
    }
    if (std::find(accepted.begin(), accepted.end(), int64_t{out.Version}) != accepted.end()) return out;
  }
  return out;
}

std::string handshakeLine(int app_version, const std::string& network, const std::string& address,
                          const std::string& protocol, const std::string& cert_b64, const std::string& multiplex) {
  std::string line =
      text::Sprintf("%d|%d|%s|%s|%s|%s", kCoreProtocolVersion, app_version, network, address, protocol, cert_b64);
  if (!multiplex.empty()) line += text::Sprintf("|%v", true);
  line += "\n";
  return line;
}

errors::Result<AutoTLS> autoMTLS(const std::string& client_cert_pem, const qvlog::LoggerPtr& logger) {
  AutoTLS out;
  out.Config.Roots = certPoolFromPEM(client_cert_pem);
  if (out.Config.Roots.empty()) {
    logger->Error("client cert provided but failed to parse", "cert", client_cert_pem);
    // An empty pool would let gRPC fall back to the system's roots; this
    // one verifies nobody, so every connection is refused.
    auto pool = emptyTrustPool();
    if (!pool.ok()) {
      logger->Error("failed to generate server certificate", "error", pool.error());
      return pool.error();
    }
    out.Config.Roots = *pool;
  }

  auto cert = generateCert();
  if (!cert.ok()) {
    logger->Error("failed to generate server certificate", "error", cert.error());
    return cert.error();
  }
  errors::Error err = loadX509KeyPair(cert->CertPEM, cert->KeyPEM);
  auto der = !err.ok() ? errors::Result<std::string>(err) : certDER(cert->CertPEM);
  if (!der.ok()) {
    logger->Error("failed to parse server certificate", "error", der.error());
    return der.error();
  }
  out.Config.CertPEM = std::move(cert->CertPEM);
  out.Config.KeyPEM = std::move(cert->KeyPEM);
  out.CertBase64 = base64NoPadding(*der);
  return out;
}

namespace {

// The shortened wait of a test host: a positive number of milliseconds.
std::optional<timing::Duration> testWait(const std::string& ms) {
  long long n = 0;
  auto [end, ec] = std::from_chars(ms.data(), ms.data() + ms.size(), n);
  if (ms.empty() || ec != std::errc() || end != ms.data() + ms.size() || n <= 0) return std::nullopt;
  return std::chrono::milliseconds(n);
}

}  // namespace

ServeEnv serveEnvFromProcess(const std::string& cookieKey) {
  auto get = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  ServeEnv env;
  if (const char* cookie = std::getenv(cookieKey.c_str())) env.MagicCookie = cookie;
  env.ProtocolVersions = get("PLUGIN_PROTOCOL_VERSIONS");
  env.ClientCert = get("PLUGIN_CLIENT_CERT");
  env.MultiplexGRPC = get("PLUGIN_MULTIPLEX_GRPC");
  env.UnixSocket = unixSocketConfigFromEnv();
  env.TestBrokerWait = testWait(get("ZV_TEST_BROKER_WAIT_MS"));
  env.TestSessionWait = testWait(get("ZV_TEST_SESSION_WAIT_MS"));
  return env;
}

void Serve(ServeConfig& cfg) {
  const ServeEnv env = serveEnvFromProcess(cfg.Handshake.MagicCookieKey);

  // 1. The cookie proves the host started us.
  if (!env.MagicCookie || cfg.Handshake.MagicCookieValue != *env.MagicCookie) {
    stdio::Stderr()->Write(
        "This binary is a plugin. These are not meant to be executed directly.\n"
        "Please execute the program that consumes these plugins, which will\n"
        "load any plugins automatically\n");
    exitNow(1);
  }

  // Every thread started from here on inherits this mask: the interrupt
  // signal is only ever taken by the watcher below. A host that goes away
  // must not kill us through a write to a pipe.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // 2. The application protocol.
  NegotiatedProtocol negotiated = protocolVersion(cfg, env.ProtocolVersions, *stdio::Stderr());

  // 3. The library's logger writes to the standard error of this moment.
  qvlog::LoggerPtr logger = cfg.Logger;
  if (!logger) {
    qvlog::LoggerOptions opts;
    opts.Level = qvlog::Level::Trace;
    opts.JSONFormat = true;
    opts.Output = stdio::Stderr();
    logger = qvlog::New(opts);
  }

  // 4. The socket.
  auto listened = serverListener_unix(env.UnixSocket);
  if (!listened.ok()) {
    logger->Error("plugin init error", "error", listened.error());
    return;
  }
  // 5. From here on the listener in use (and its socket file) goes when
  // Serve returns.
  std::shared_ptr<Listener> listener = std::move(*listened);
  // On every way out the socket goes too (the muxer, when there is one, is
  // closed by step 15).
  struct socketCloser {
    std::shared_ptr<Listener> socket;
    ~socketCloser() { (void)socket->Close(); }  // the socket file goes on every way out; nobody to tell
  } closeSocket{listener};

  // 6. Automatic mutual TLS.
  std::optional<TLSConfig> tls;
  std::string certB64;
  if (!env.ClientCert.empty()) {
    logger->Info("configuring server automatic mTLS");
    auto made = autoMTLS(env.ClientCert, logger);
    if (!made.ok()) {
      stdio::Stderr()->Write(made.error().Text() + "\n");
      exitNow(2);
    }
    tls = std::move(made->Config);
    certB64 = std::move(made->CertBase64);
  }

  // 7. The forwarding pipes of standard output and standard error.
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    stdio::Stderr()->Write(text::Sprintf("Error preparing plugin: %s\n", errors::FromErrno(errno)));
    exitNow(1);
  }

  // 8. Multiplexing of every connection over the one plugin connection:
  // the muxer takes the socket listener's one connection and is the
  // listener from now on.
  const std::string& multiplex = env.MultiplexGRPC;
  std::shared_ptr<GRPCMuxer> muxer;
  if (auto on = flag::ParseBool(multiplex); on.ok() && *on) {
    auto m = std::make_shared<grpcmux::GRPCServerMuxer>(logger, std::make_shared<muxSocketListener>(listener),
                                                        timing::SystemClock(),
                                                        env.TestSessionWait.value_or(grpcmux::sessionWait));
    muxer = m;
    listener = std::make_shared<muxListener>(m);
  }

  // 9. The gRPC plugin server. It lives until the process ends: Serve
  // returns only for the process to exit, while handlers may still run.
  if (negotiated.Protocol != "grpc") {
    logger->Error("protocol init", "error", text::Errorf("unsupported plugin protocol %q", negotiated.Protocol));
    return;
  }
  auto* server = new GRPCServer(GRPCServer::Options{negotiated.Plugins, cfg.GRPCServerFactory, tls, outPipe[0],
                                                    errPipe[0], logger, muxer, env.UnixSocket,
                                                    env.TestBrokerWait.value_or(kBrokerWait),
                                                    [socket = closeSocket.socket] { (void)socket->Close(); }});
  if (auto err = server->Init(); !err.ok()) {
    logger->Error("protocol init", "error", err);
    return;
  }

  // 10.
  logger->Debug("plugin address", "network", listener->Network(), "address", listener->Address());

  // 11. The handshake line, on the standard output the host reads.
  stdio::Stdout()->Write(handshakeLine(negotiated.Version, listener->Network(), listener->Address(),
                                       negotiated.Protocol, certB64, multiplex));

  // 12. The interrupt watcher: interrupts are counted and otherwise ignored.
  std::thread([logger, interrupt] {
    int count = 0;
    for (;;) {
      int sig = 0;
      if (sigwait(&interrupt, &sig) != 0 || sig != SIGINT) continue;
      ++count;
      logger->Trace("plugin received interrupt signal, ignoring", "count", count);
    }
  }).detach();

  // 13. The program's standard streams now go to the host through the pipes.
  stdio::SetStdout(std::make_shared<io::FdWriter>(outPipe[1]));
  stdio::SetStderr(std::make_shared<io::FdWriter>(errPipe[1]));

  // 14. Serve.
  std::thread([server, listener] { server->Serve(*listener); }).detach();

  // 15. Until the host's shutdown (or a listener failure).
  server->DoneCh().Wait();
  (void)listener->Close();  // serving is over; nobody to tell
  // The broker's private sockets of multiplexed dials go too, also when the
  // host ended the connection instead of shutting the plugin down.
  if (muxer) server->Stop();
}

}  // namespace plugin
