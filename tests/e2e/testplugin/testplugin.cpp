// A plugin for the end-to-end tests that need commands of their own. It
// serves like zvstacks, but its command service knows three commands:
//
//   stdout N          writes N bytes to the process's standard output in one write
//   stderr N          the same on standard error
//   live KIND N       a live terminal view over generated pages or records (live.h)
//   artifact N        the step artifact view over an N-byte text (live.h)
//
// The bytes are "0123456789" repeated, so order and loss show.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "internal/format/ui.h"
#include "internal/format/view.h"
#include "lib/plugin/callstream.h"
#include "lib/plugin/serve.h"
#include "platform/stdio/stdio.h"
#include "plugin/handshake.h"
#include "plugin/plugin.h"
#include "plugin/stacksproto1/stacksproto1.grpc.pb.h"
#include "tests/e2e/testplugin/live.h"

namespace {

using Writer = plugin::CallWriter<stacksproto1::CommandResponse>;

class writerService
    : public stacksproto1::CommandService::WithCallbackMethod_Execute<stacksproto1::CommandService::Service> {
 public:
  grpc::ServerWriteReactor<stacksproto1::CommandResponse>* Execute(grpc::CallbackServerContext* call,
                                                                   const stacksproto1::CommandRequest* req) override {
    return plugin::ServeWriteCall<stacksproto1::CommandResponse>(
        [this, call, req](Writer& writer) { return serve(call, req, writer); });
  }

 private:
  grpc::Status serve(grpc::CallbackServerContext* call, const stacksproto1::CommandRequest* req, Writer& writer) {
    if (req->args_size() == 3 && req->args(0) == "live") {
      return onView(call, writer, [&](const std::shared_ptr<format::View>& view, const context::Context& ctx) {
        return testplugin::Live(req->args(1), req->args(2), view, ctx);
      });
    }
    if (req->args_size() == 2 && req->args(0) == "artifact") {
      return onView(call, writer, [&](const std::shared_ptr<format::View>& view, const context::Context& ctx) {
        return testplugin::Artifact(req->args(1), view, ctx);
      });
    }
    int code = 1;
    if (req->args_size() == 2) {
      std::string data(static_cast<size_t>(std::atoi(req->args(1).c_str())), '\0');
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('0' + i % 10);
      if (req->args(0) == "stdout") {
        code = !stdio::Stdout()->Write(data).err.ok() ? 1 : 0;
      } else if (req->args(0) == "stderr") {
        code = !stdio::Stderr()->Write(data).err.ok() ? 1 : 0;
      }
    }
    stacksproto1::CommandResponse resp;
    resp.set_exitcode(code);
    writer.Write(resp);
    return grpc::Status::OK;
  }

  // The command on a View over the call's stream, as the command root
  // makes it: every write one response, the exit code last.
  grpc::Status onView(grpc::CallbackServerContext* call, Writer& writer,
                      const std::function<int(const std::shared_ptr<format::View>&, const context::Context&)>& run) {
    auto mu = std::make_shared<std::mutex>();
    auto ended = std::make_shared<bool>(false);
    plugin::SendFunc send = [=, &writer](const stacksproto1::CommandResponse& resp) -> errors::Error {
      std::lock_guard<std::mutex> lock(*mu);
      if (*ended || !writer.Write(resp)) return errors::New("failed to send command response: the call has ended");
      return nullptr;
    };
    auto basic = std::make_shared<format::BasicUi>();
    basic->Writer = std::make_shared<plugin::sendStdoutOnWrite>(send);
    basic->ErrorWriter = std::make_shared<plugin::sendStderrOnWrite>(send);
    auto view = format::NewView(std::make_shared<format::ConcurrentUi>(basic), markup::Colorize{});
    // As the command root reads it: whether the host's output is a terminal.
    auto out = call->client_metadata().find("terminal-output");
    if (out != call->client_metadata().end()) view->OutputTerminal = out->second == "true";
    int code = run(view, writer.Context());
    stacksproto1::CommandResponse last;
    last.set_exitcode(code);
    (void)send(last);  // a host that has gone gets nothing
    std::lock_guard<std::mutex> lock(*mu);
    *ended = true;
    return grpc::Status::OK;
  }
};

class writerPlugin : public plugin::Plugin, public plugin::GRPCPlugin {
 public:
  errors::Error Server() override { return errors::New("gRPC only"); }
  errors::Error Client() override { return errors::New("gRPC only"); }
  errors::Error GRPCServer(std::shared_ptr<plugin::GRPCBroker>, plugin::RPCServer& server) override {
    server.RegisterService(std::make_shared<writerService>());
    return nullptr;
  }
  errors::Error GRPCClient(const context::Context&, std::shared_ptr<plugin::GRPCBroker>,
                           std::shared_ptr<grpc::Channel>) override {
    return errors::New("gRPC only");
  }
};

}  // namespace

int main() {
  plugin::ServeConfig cfg;
  cfg.Handshake = plugin::Handshake();
  cfg.Plugins = {{"stacks", std::make_shared<writerPlugin>()}};
  cfg.GRPCServerFactory = plugin::DefaultGRPCServer;
  plugin::Serve(cfg);
  std::fflush(nullptr);
  ::_exit(0);
}
