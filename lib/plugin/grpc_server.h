// The gRPC server of the plugin protocol: health, reflection, broker,
// controller, standard-stream service and the plugins' own services.
#pragma once

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/plugin/grpc_broker.h"
#include "lib/plugin/grpc_stdio.h"
#include "lib/plugin/listener.h"
#include "lib/plugin/muxer.h"
#include "lib/plugin/plugin.h"
#include "lib/plugin/tls.h"
#include "lib/qvlog/logger.h"
#include "platform/context/context.h"

namespace plugin {

// What serving hands to the server factory.
struct ServerOptions {
  // Transport credentials of every connection; none means insecure.
  std::shared_ptr<grpc::ServerCredentials> Credentials;
};

// A gRPC server fed with connections accepted elsewhere (AddConnection).
// Services are registered before Start; the server keeps them alive.
class RPCServer {
 public:
  explicit RPCServer(ServerOptions opts);
  ~RPCServer();
  RPCServer(const RPCServer&) = delete;
  RPCServer& operator=(const RPCServer&) = delete;

  // The health service: SERVING for the whole server ("") and for every
  // name given here.
  void EnableHealth(std::vector<std::string> serving);
  // The reflection service. Its first need, the process's descriptor pool,
  // is built from here on a thread of its own while the caller sets up the
  // rest, instead of on the way to the handshake in Start.
  void EnableReflection();
  void RegisterService(std::shared_ptr<grpc::Service> service);

  // Builds and starts the server.
  errors::Error Start();
  // Serves one accepted connection (closed at once when the server is not running).
  void AddConnection(Conn conn);
  // Stops at once: calls in progress are cancelled; waits until their handlers return.
  void Shutdown();

  // Waits, until the deadline at most, for what the server's calls and the
  // standard streams have written to have gone out to the host; true when
  // it has. A handler that ends the process calls it first. The transport's
  // server sets it before the plugins register; without one there is
  // nothing to wait for.
  using DrainFunc = std::function<bool(std::chrono::steady_clock::time_point deadline)>;
  void SetDrain(DrainFunc drain) { drain_ = std::move(drain); }
  DrainFunc Drain() const {
    return drain_ ? drain_ : [](std::chrono::steady_clock::time_point) { return true; };
  }

 private:
  ServerOptions opts_;
  bool health_ = false;
  std::vector<std::string> serving_;
  bool reflection_ = false;
  std::thread descriptorPool_;  // builds the descriptor pool; joined by Start
  DrainFunc drain_;
  std::vector<std::shared_ptr<grpc::Service>> services_;
  std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> acceptor_;
  std::unique_ptr<grpc::Server> server_;
};

using ServerFactory = std::function<std::unique_ptr<RPCServer>(ServerOptions)>;

// A gRPC server made with exactly the options given.
std::unique_ptr<RPCServer> DefaultGRPCServer(ServerOptions opts);

// The transport's server as serving drives it.
class ServerProtocol {
 public:
  virtual ~ServerProtocol() = default;
  virtual std::string Config() = 0;
  virtual errors::Error Init() = 0;
  virtual void Serve(Listener& listener) = 0;
};

struct GRPCServerConfig {
  std::string StdoutAddr;
  std::string StderrAddr;
};

class GRPCServer : public ServerProtocol {
 public:
  struct Options {
    PluginSet Plugins;
    ServerFactory Server;
    std::optional<TLSConfig> TLS;
    int Stdout = -1;  // read end of the standard-output pipe (not owned)
    int Stderr = -1;  // read end of the standard-error pipe (not owned)
    qvlog::LoggerPtr Logger;
    std::shared_ptr<GRPCMuxer> Muxer;
    UnixSocketConfig UnixSocket;  // for the broker's sockets
    timing::Duration BrokerWait = kBrokerWait;
    // What the process removes from the disk when a handler ends it at
    // once, after the drain (the socket file of the listener).
    std::function<void()> RemoveFilesAtExit = nullptr;
  };
  explicit GRPCServer(Options opts);
  ~GRPCServer() override;
  GRPCServer(const GRPCServer&) = delete;
  GRPCServer& operator=(const GRPCServer&) = delete;

  // The JSON of the text configuration and a line feed.
  std::string Config() override;
  // Makes the server and registers every service; starts the broker.
  errors::Error Init() override;
  // Serves connections of the listener until the server stops or the
  // listener fails ("grpc server" logged); then the completion signal is set.
  // Once a handler has begun to end the process (its drain has run), the
  // listener it closes ends serving without the signal: the handler's exit
  // status is the process's.
  void Serve(Listener& listener) override;
  // Stops the server at once and closes the broker. Safe from a handler of
  // the server: it does not wait for running handlers.
  void Stop();
  // Nothing here stops gracefully; the same as Stop.
  void GracefulStop() { Stop(); }

  // Done once Serve has returned.
  const context::Context& DoneCh() const { return done_; }

 private:
  Options opts_;
  GRPCServerConfig config_;
  std::unique_ptr<RPCServer> server_;
  std::shared_ptr<GRPCBroker> broker_;
  std::thread brokerRun_;
  std::shared_ptr<grpcStdioServer> stdioServer_;

  context::Context done_;
  context::CancelFunc closeDone_;

  std::mutex mu_;
  bool stopped_ = false;
  Listener* serving_ = nullptr;
  std::thread stopper_;
  // Set by the drain, before it removes the listener's socket.
  std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace plugin
