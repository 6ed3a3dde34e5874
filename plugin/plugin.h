// The command plugin: the one plugin, "stacks", that the process serves,
// and its command service stacksproto1.CommandService. The host runs every
// `zorvath stacks` invocation as one server-streaming Execute call.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/plugin_config.h"
#include "lib/plugin/callstream.h"
#include "lib/plugin/grpc_broker.h"
#include "lib/plugin/grpc_server.h"
#include "lib/plugin/plugin.h"
#include "lib/plugin/serve.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "plugin/handshake.h"
#include "plugin/stacksproto1/stacksproto1.grpc.pb.h"

namespace plugin {

using commands::Metadata;

// What runs one invocation: the command root.
class Stacks1 {
 public:
  virtual ~Stacks1() = default;
  virtual int Execute(std::vector<std::string> args, const Metadata& md, std::shared_ptr<io::Writer> stdout_w,
                      std::shared_ptr<io::Writer> stderr_w) = 0;
};

// The server stream of one Execute call as the service uses it.
class CommandService_ExecuteServer {
 public:
  virtual ~CommandService_ExecuteServer() = default;
  // Done when the call has ended or the host cancelled it.
  virtual const context::Context& Context() const = 0;
  // The call's request metadata; none when the call carries none.
  virtual std::optional<Metadata> IncomingMetadata() const = 0;
  virtual errors::Error Send(const stacksproto1::CommandResponse& resp) = 0;
};

// The server of CommandService.
class GRPCStacksServer
    : public stacksproto1::CommandService::WithCallbackMethod_Execute<stacksproto1::CommandService::Service> {
 public:
  // The synchronous form of the call, which the callback one replaces.
  using WithCallbackMethod_Execute::Execute;

  // drain runs before a command ends the whole process (absent: nothing to
  // wait for).
  GRPCStacksServer(std::shared_ptr<GRPCBroker> broker, std::shared_ptr<Stacks1> impl,
                   RPCServer::DrainFunc drain = nullptr);

  grpc::ServerWriteReactor<stacksproto1::CommandResponse>* Execute(grpc::CallbackServerContext* ctx,
                                                                   const stacksproto1::CommandRequest* req) override;

  // Serves one call: dials the three engine services through the broker,
  // runs a fresh command root with them and streams its output, the exit
  // code last. A failed dial ends the call with that error and nothing sent.
  errors::Error Execute(const stacksproto1::CommandRequest& req, CommandService_ExecuteServer& stream);

  const std::shared_ptr<Stacks1>& Impl() const { return impl_; }

 private:
  std::shared_ptr<GRPCBroker> broker_;
  std::shared_ptr<Stacks1> impl_;
  RPCServer::DrainFunc drain_;
};

// The value registered in the plugin set. It only serves gRPC.
class GRPCStacksPlugin : public Plugin, public GRPCPlugin {
 public:
  errors::Error Server() override;
  errors::Error Client() override;
  errors::Error GRPCServer(std::shared_ptr<GRPCBroker> broker, RPCServer& server) override;
  errors::Error GRPCClient(const context::Context& ctx, std::shared_ptr<GRPCBroker> broker,
                           std::shared_ptr<grpc::Channel> conn) override;
};

// The send operation of a call's response stream.
using SendFunc = std::function<errors::Error(const stacksproto1::CommandResponse&)>;

// The most output bytes one CommandResponse carries: well below the 4 MiB
// a gRPC peer accepts in one message by default.
inline constexpr size_t kMaxResponseData = size_t{1} << 20;
// How long a command that ends the whole process waits, at most, for what
// it wrote to reach the host.
inline constexpr auto kExitDrainTime = std::chrono::seconds(2);

// Writers over a call's response stream: every write is one CommandResponse,
// a write above kMaxResponseData consecutive ones of at most that many
// bytes (an empty write still one, empty).
class sendOnWrite : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override;

 protected:
  sendOnWrite(SendFunc send, bool toStderr) : send_(std::move(send)), toStderr_(toStderr) {}

 private:
  SendFunc send_;
  bool toStderr_;
};

// Each write becomes the stdout member of a response.
class sendStdoutOnWrite : public sendOnWrite {
 public:
  explicit sendStdoutOnWrite(SendFunc send) : sendOnWrite(std::move(send), false) {}
};

// Each write becomes the stderr member of a response.
class sendStderrOnWrite : public sendOnWrite {
 public:
  explicit sendStderrOnWrite(SendFunc send) : sendOnWrite(std::move(send), true) {}
};

}  // namespace plugin
