#include "lib/plugin/grpc_server.h"

#include <fcntl.h>

#include <google/protobuf/descriptor.h>
#include <grpcpp/ext/proto_server_reflection_plugin.h>
#include <grpcpp/health_check_service_interface.h>

#include "platform/json/json.h"
#include "platform/text/format.h"

namespace plugin {

namespace {

class grpcControllerServer : public GRPCControllerServer {
 public:
  explicit grpcControllerServer(GRPCServer* server) : server_(server) {}
  grpc::Status Shutdown(grpc::ServerContext*, const Empty*, Empty*) override {
    server_->Stop();
    return grpc::Status::OK;
  }

 private:
  GRPCServer* server_;
};

}  // namespace

// ---- RPCServer ----

RPCServer::RPCServer(ServerOptions opts) : opts_(std::move(opts)) {}

RPCServer::~RPCServer() {
  if (descriptorPool_.joinable()) descriptorPool_.join();
  if (server_) Shutdown();
  server_.reset();
  acceptor_.reset();
}

void RPCServer::EnableHealth(std::vector<std::string> serving) {
  health_ = true;
  serving_ = std::move(serving);
}

void RPCServer::EnableReflection() {
  if (reflection_) return;
  reflection_ = true;
  // The first use of the generated pool builds the descriptors of
  // descriptor.proto itself (about half a millisecond); the pool is safe to
  // build from any thread.
  descriptorPool_ = std::thread([] { (void)google::protobuf::DescriptorPool::generated_pool(); });
}

void RPCServer::RegisterService(std::shared_ptr<grpc::Service> service) { services_.push_back(std::move(service)); }

errors::Error RPCServer::Start() {
  if (server_) return errors::New("gRPC server already started");
  // The default health service is a process-wide switch of the library,
  // read when a server is built.
  if (health_) grpc::EnableDefaultHealthCheckService(true);
  // Reflection is a plugin of every server builder made after its one
  // registration in the process.
  if (reflection_) grpc::reflection::InitProtoReflectionServerBuilderPlugin();
  // Made before the builder, so that the library's own set-up (on the first
  // credentials) also runs while the descriptor pool is built.
  auto creds = opts_.Credentials ? opts_.Credentials : grpc::InsecureServerCredentials();
  if (descriptorPool_.joinable()) descriptorPool_.join();
  grpc::ServerBuilder builder;
  for (const auto& s : services_) builder.RegisterService(s.get());
  acceptor_ = builder.experimental().AddExternalConnectionAcceptor(
      grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, creds);
  server_ = builder.BuildAndStart();
  if (!server_) return errors::New("failed to start the gRPC server");
  if (health_) {
    if (auto* h = server_->GetHealthCheckService()) {
      for (const auto& name : serving_) h->SetServingStatus(name, true);
    }
  }
  return nullptr;
}

void RPCServer::AddConnection(Conn conn) {
  if (!acceptor_) return;  // conn closes
  int fd = conn.fd();
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters p;
  p.fd = conn.release();
  acceptor_->HandleNewConnection(&p);
}

void RPCServer::Shutdown() {
  if (server_) server_->Shutdown(std::chrono::system_clock::now());
}

std::unique_ptr<RPCServer> DefaultGRPCServer(ServerOptions opts) { return std::make_unique<RPCServer>(std::move(opts)); }

// ---- GRPCServer ----

GRPCServer::GRPCServer(Options opts) : opts_(std::move(opts)) {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  done_ = std::move(ctx);
  closeDone_ = std::move(cancel);
}

GRPCServer::~GRPCServer() {
  Stop();
  if (stopper_.joinable()) stopper_.join();
  server_.reset();  // every handler has returned
  if (broker_) (void)broker_->Close();  // always no error
  if (brokerRun_.joinable()) brokerRun_.join();
  broker_.reset();
  stdioServer_.reset();
  closeDone_();
}

std::string GRPCServer::Config() {
  json::Value v(json::Value::Object{{"stdout_addr", json::Value(config_.StdoutAddr)},
                                    {"stderr_addr", json::Value(config_.StderrAddr)}});
  auto text = json::Marshal(v);
  return (text.ok() ? *text : std::string("{}")) + "\n";
}

errors::Error GRPCServer::Init() {
  ServerOptions sopts;
  if (opts_.TLS) sopts.Credentials = serverCredentials(&*opts_.TLS);
  server_ = opts_.Server ? opts_.Server(std::move(sopts)) : DefaultGRPCServer(std::move(sopts));

  server_->EnableHealth({"plugin"});
  server_->EnableReflection();

  auto brokerServer = std::make_shared<gRPCBrokerServer>();
  server_->RegisterService(brokerServer);
  broker_ = std::make_shared<GRPCBroker>(brokerServer, opts_.TLS, opts_.UnixSocket, opts_.Muxer,
                                         timing::SystemClock(), opts_.BrokerWait);
  brokerRun_ = std::thread([broker = broker_] { broker->Run(); });

  server_->RegisterService(std::make_shared<grpcControllerServer>(this));

  stdioServer_ = std::make_shared<grpcStdioServer>(opts_.Logger, opts_.Stdout, opts_.Stderr);
  server_->RegisterService(stdioServer_);
  // The drain runs only before a handler ends the process, which skips
  // every destructor: what the process made on the disk goes after it (the
  // broker's sockets of multiplexed dials, and what the options name).
  server_->SetDrain([stdio = stdioServer_, muxer = opts_.Muxer, broker = broker_, remove = opts_.RemoveFilesAtExit,
                     ending = ending_](std::chrono::steady_clock::time_point deadline) {
    ending->store(true);
    bool drained = stdio->Drain(timing::SystemClock(), deadline);
    if (muxer) drained = muxer->Drain(timing::SystemClock(), deadline) && drained;
    broker->RemoveFiles();
    if (remove) remove();
    return drained;
  });

  for (const auto& [name, p] : opts_.Plugins) {
    auto* gp = dynamic_cast<GRPCPlugin*>(p.get());
    if (gp == nullptr) return text::Errorf("%q is not a GRPC-compatible plugin", name);
    if (auto err = gp->GRPCServer(broker_, *server_); !err.ok()) return text::Errorf("error registering %q: %s", name, err);
  }
  return server_->Start();
}

void GRPCServer::Serve(Listener& listener) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!stopped_) serving_ = &listener;
  }
  while (serving_ != nullptr) {
    auto conn = listener.Accept();
    if (!conn.ok()) {
      std::lock_guard<std::mutex> lock(mu_);
      if (!stopped_ && !ending_->load()) opts_.Logger->Error("grpc server", "error", conn.error());
      serving_ = nullptr;
      break;
    }
    server_->AddConnection(std::move(*conn));
  }
  // The handler that drained ends the process with its own status.
  if (ending_->load()) return;
  closeDone_();
}

void GRPCServer::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (stopped_) return;
  stopped_ = true;
  if (serving_ != nullptr) (void)serving_->Close();  // stopping: what is left of the listener goes either way
  // The server's own stop waits for running handlers; this may run on one
  // of them (the controller's), so it runs on a thread of its own.
  if (server_) stopper_ = std::thread([server = server_.get()] { server->Shutdown(); });
  if (broker_) (void)broker_->Close();  // always no error
}

}  // namespace plugin
