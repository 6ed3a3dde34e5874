// The floor of the plugin benchmark: a minimal gRPC server of our own that
// does only what every plugin must, a Unix socket and the handshake line,
// and answers Execute with a fixed version text. No cookie check, TLS,
// broker, standard streams or logging.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <grpcpp/grpcpp.h>
#include <grpcpp/health_check_service_interface.h>

#include "plugin/stacksproto1/stacksproto1.grpc.pb.h"

namespace {

class versionService : public stacksproto1::CommandService::Service {
 public:
  grpc::Status Execute(grpc::ServerContext*, const stacksproto1::CommandRequest*,
                       grpc::ServerWriter<stacksproto1::CommandResponse>* writer) override {
    stacksproto1::CommandResponse r;
    r.set_stdout("Zorvath Stacks Plugin version: v1.4.0\non linux_amd64");
    writer->Write(r);
    r.set_stdout("\n");
    writer->Write(r);
    r.set_exitcode(0);
    writer->Write(r);
    return grpc::Status::OK;
  }
};

}  // namespace

int main() {
  const char* dir = std::getenv("PLUGIN_UNIX_SOCKET_DIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/floor" + std::to_string(::getpid());
  grpc::EnableDefaultHealthCheckService(true);
  versionService service;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("unix:" + path, grpc::InsecureServerCredentials());
  builder.RegisterService(&service);
  auto server = builder.BuildAndStart();
  if (!server) return 1;
  server->GetHealthCheckService()->SetServingStatus("plugin", true);
  std::printf("1|1|unix|%s|grpc|\n", path.c_str());
  std::fflush(stdout);
  server->Wait();
  return 0;
}
