// A plugin for the end-to-end tests of the standard-stream service. It
// serves like zvstacks, but its command service knows two commands:
//
//   stdout N   writes N bytes to the process's standard output in one write
//   stderr N   the same on standard error
//
// The bytes are "0123456789" repeated, so order and loss show.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lib/plugin/serve.h"
#include "platform/stdio/stdio.h"
#include "plugin/handshake.h"
#include "plugin/stacksproto1/stacksproto1.grpc.pb.h"

namespace {

class writerService : public stacksproto1::CommandService::Service {
 public:
  grpc::Status Execute(grpc::ServerContext*, const stacksproto1::CommandRequest* req,
                       grpc::ServerWriter<stacksproto1::CommandResponse>* writer) override {
    int code = 1;
    if (req->args_size() == 2) {
      std::string data(static_cast<size_t>(std::atoi(req->args(1).c_str())), '\0');
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('0' + i % 10);
      if (req->args(0) == "stdout") {
        code = stdio::Stdout()->Write(data).err ? 1 : 0;
      } else if (req->args(0) == "stderr") {
        code = stdio::Stderr()->Write(data).err ? 1 : 0;
      }
    }
    stacksproto1::CommandResponse resp;
    resp.set_exitcode(code);
    writer->Write(resp);
    return grpc::Status::OK;
  }
};

class writerPlugin : public plugin::Plugin, public plugin::GRPCPlugin {
 public:
  errors::Error Server() override { return errors::New("gRPC only"); }
  errors::Error Client() override { return errors::New("gRPC only"); }
  errors::Error GRPCServer(std::shared_ptr<plugin::GRPCBroker>, plugin::RPCServer& server) override {
    server.RegisterService(std::make_shared<writerService>());
    return {};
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
