#include "plugin/plugin.h"

#include <mutex>

#include "commands/root.h"
#include "platform/stdlog/stdlog.h"
#include "platform/text/format.h"
#include "platform/timing/timing.h"
#include "zorvath/rpcapi/client.h"

namespace plugin {

namespace {

const errors::Error& errOnlyGRPCServers() {
  static const errors::Error err = errors::New("stacksplugin only implements gRPC servers");
  return err;
}

// The command root behind the Stacks1 interface.
class rootStacks1 : public Stacks1 {
 public:
  int Execute(std::vector<std::string> args, const Metadata& md, std::shared_ptr<io::Writer> stdout_w,
              std::shared_ptr<io::Writer> stderr_w) override {
    return commands::Root{}.Execute(std::move(args), md, std::move(stdout_w), std::move(stderr_w));
  }
};

// The stream of a call served by gRPC.
class grpcExecuteStream : public CommandService_ExecuteServer {
 public:
  grpcExecuteStream(const grpc::ServerContextBase* call, CallWriter<stacksproto1::CommandResponse>& writer)
      : call_(call), writer_(writer) {}

  const context::Context& Context() const override { return writer_.Context(); }

  std::optional<Metadata> IncomingMetadata() const override {
    if (call_ == nullptr) return std::nullopt;
    Metadata md;
    for (const auto& [key, value] : call_->client_metadata()) {
      md[std::string(key.data(), key.size())].emplace_back(value.data(), value.size());
    }
    return md;
  }

  errors::Error Send(const stacksproto1::CommandResponse& resp) override {
    if (!writer_.Write(resp)) return errors::New("failed to send command response: the call has ended");
    return nullptr;
  }

 private:
  const grpc::ServerContextBase* call_;
  CallWriter<stacksproto1::CommandResponse>& writer_;
};

// The response stream as the call's writers reach it. A gRPC stream takes
// one write at a time, so sends are serialised here; once the call is over
// the stream is gone and a late write fails instead of touching it.
class callSink {
 public:
  explicit callSink(CommandService_ExecuteServer* stream) : stream_(stream) {}

  errors::Error Send(const stacksproto1::CommandResponse& resp) {
    std::lock_guard<std::mutex> lock(mu_);
    if (stream_ == nullptr) return errors::New("failed to send command response: the call has ended");
    return stream_->Send(resp);
  }

  void Detach() {
    std::lock_guard<std::mutex> lock(mu_);
    stream_ = nullptr;
  }

 private:
  std::mutex mu_;
  CommandService_ExecuteServer* stream_;
};

std::string argsText(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += " ";
    out += args[i];
  }
  return out + "]";
}

}  // namespace

// ---- the plugin ----

errors::Error GRPCStacksPlugin::Server() { return errOnlyGRPCServers(); }
errors::Error GRPCStacksPlugin::Client() { return errOnlyGRPCServers(); }

errors::Error GRPCStacksPlugin::GRPCServer(std::shared_ptr<GRPCBroker> broker, RPCServer& server) {
  server.RegisterService(std::make_shared<GRPCStacksServer>(std::move(broker), std::make_shared<rootStacks1>(),
                                                            server.Drain()));
  return nullptr;
}

errors::Error GRPCStacksPlugin::GRPCClient(const context::Context&, std::shared_ptr<GRPCBroker>,
                                           std::shared_ptr<grpc::Channel>) {
  return errOnlyGRPCServers();
}

// ---- the command service ----

GRPCStacksServer::GRPCStacksServer(std::shared_ptr<GRPCBroker> broker, std::shared_ptr<Stacks1> impl,
                                   RPCServer::DrainFunc drain)
    : broker_(std::move(broker)), impl_(std::move(impl)), drain_(std::move(drain)) {}

grpc::ServerWriteReactor<stacksproto1::CommandResponse>* GRPCStacksServer::Execute(
    grpc::CallbackServerContext* ctx, const stacksproto1::CommandRequest* req) {
  return ServeWriteCall<stacksproto1::CommandResponse>(
      [this, ctx, req](CallWriter<stacksproto1::CommandResponse>& writer) {
        grpcExecuteStream stream(ctx, writer);
        if (auto err = Execute(*req, stream); !err.ok()) return grpc::Status(grpc::StatusCode::UNKNOWN, err.Text());
        return grpc::Status::OK;
      });
}

errors::Error GRPCStacksServer::Execute(const stacksproto1::CommandRequest& req,
                                        CommandService_ExecuteServer& stream) {
  auto [cmdCtx, cancel] = context::WithCancel(stream.Context());

  // The cancel watcher: once the call is over (or cancelled), the command
  // context ends too. It runs on the thread that ends the call, and it owns
  // its registration until then; the call's context always ends (the watch
  // ends it when the handler returns), which frees both.
  auto watcher = std::make_shared<context::Registration>();
  *watcher = stream.Context().OnCancel([cancel = cancel, watcher] {
    stdlog::Printf("[INFO] Context cancelled, initiating graceful shutdown");
    cancel();
  });

  // The engine's services, strictly in this order. The connections belong
  // to this call and close when it ends. State files are large: the engine
  // connections take the engine client's message limits, not gRPC's 4 MiB.
  const std::vector<plugin::DialOption> engineOpts{rpcapi::SetMessageLimits};
  auto stacksConn = broker_->DialWithOptions(req.stacks_server(), engineOpts);
  if (!stacksConn.ok()) return stacksConn.error();
  auto packagesConn = broker_->DialWithOptions(req.packages_server(), engineOpts);
  if (!packagesConn.ok()) return packagesConn.error();
  auto dependenciesConn = broker_->DialWithOptions(req.dependencies_server(), engineOpts);
  if (!dependenciesConn.ok()) return dependenciesConn.error();
  std::shared_ptr<rpcapi::Client> engine = rpcapi::NewGRPCClient(*dependenciesConn, *stacksConn, *packagesConn);

  std::vector<std::string> args(req.args().begin(), req.args().end());
  stdlog::Printf("[TRACE] Plugin Execute with args %s", argsText(args));

  std::optional<Metadata> md = stream.IncomingMetadata();
  if (!md) {
    stdlog::Printf("[ERROR] Couldn't extract metadata headers from incoming context");
    md.emplace();
  }

  auto sink = std::make_shared<callSink>(&stream);
  SendFunc send = [sink](const stacksproto1::CommandResponse& resp) { return sink->Send(resp); };
  auto stdoutW = std::make_shared<sendStdoutOnWrite>(send);
  auto stderrW = std::make_shared<sendStderrOnWrite>(send);

  commands::Root root{engine, cmdCtx};
  if (drain_) {
    // What the command wrote reaches the host before the process ends.
    root.BeforeExit = [drain = drain_] { (void)drain(timing::SystemClock().Monotonic() + kExitDrainTime); };
  }
  int code = root.Execute(std::move(args), *md, stdoutW, stderrW);

  stdlog::Printf("[TRACE] Plugin Execute sending ExitCode %d", code);
  stacksproto1::CommandResponse last;
  last.set_exitcode(code);
  errors::Error err = sink->Send(last);
  sink->Detach();
  return err;
}

io::WriteResult sendOnWrite::Write(std::string_view data) {
  size_t sent = 0;
  do {
    std::string_view piece = data.substr(sent, kMaxResponseData);
    stacksproto1::CommandResponse resp;
    if (toStderr_) {
      resp.set_stderr(std::string(piece));
      stdlog::Printf("[TRACE] sending command response to stderr: %q", piece);
    } else {
      resp.set_stdout(std::string(piece));
      stdlog::Printf("[TRACE] sending command response to stdout: %q", piece);
    }
    if (auto err = send_(resp); !err.ok()) return {sent, err};
    sent += piece.size();
  } while (sent < data.size());
  return {sent, {}};
}

}  // namespace plugin
