#include "lib/plugin/internal/plugin/services.h"

#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/support/method_handler.h>

namespace plugin {

namespace {
grpc::Status unimplemented(const char* method) {
  return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, std::string("method ") + method + " not implemented");
}
}  // namespace

GRPCBrokerServer::GRPCBrokerServer() {
  AddMethod(new grpc::internal::RpcServiceMethod(
      kStartStreamMethod, grpc::internal::RpcMethod::BIDI_STREAMING,
      new grpc::internal::BidiStreamingHandler<GRPCBrokerServer, ConnInfo, ConnInfo>(
          [](GRPCBrokerServer* service, grpc::ServerContext* ctx, grpc::ServerReaderWriter<ConnInfo, ConnInfo>* stream) {
            return service->StartStream(ctx, stream);
          },
          this)));
}

grpc::Status GRPCBrokerServer::StartStream(grpc::ServerContext*, grpc::ServerReaderWriter<ConnInfo, ConnInfo>*) {
  return unimplemented("StartStream");
}

GRPCControllerServer::GRPCControllerServer() {
  AddMethod(new grpc::internal::RpcServiceMethod(
      kShutdownMethod, grpc::internal::RpcMethod::NORMAL_RPC,
      new grpc::internal::RpcMethodHandler<GRPCControllerServer, Empty, Empty, google::protobuf::MessageLite,
                                           google::protobuf::MessageLite>(
          [](GRPCControllerServer* service, grpc::ServerContext* ctx, const Empty* req, Empty* resp) {
            return service->Shutdown(ctx, req, resp);
          },
          this)));
}

grpc::Status GRPCControllerServer::Shutdown(grpc::ServerContext*, const Empty*, Empty*) {
  return unimplemented("Shutdown");
}

GRPCStdioServer::GRPCStdioServer() {
  AddMethod(new grpc::internal::RpcServiceMethod(
      kStreamStdioMethod, grpc::internal::RpcMethod::SERVER_STREAMING,
      new grpc::internal::ServerStreamingHandler<GRPCStdioServer, google::protobuf::Empty, StdioData>(
          [](GRPCStdioServer* service, grpc::ServerContext* ctx, const google::protobuf::Empty* req,
             grpc::ServerWriter<StdioData>* stream) { return service->StreamStdio(ctx, req, stream); },
          this)));
}

grpc::Status GRPCStdioServer::StreamStdio(grpc::ServerContext*, const google::protobuf::Empty*,
                                          grpc::ServerWriter<StdioData>*) {
  return unimplemented("StreamStdio");
}

}  // namespace plugin
