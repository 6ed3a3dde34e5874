/*
 * Registers three gRPC services by hand, one method each, and gives every method a default answer
 * of UNIMPLEMENTED. Each constructor ties the method's path to a handler that calls a virtual
 * member on this, so a subclass override takes over without registering anything. The two
 * streaming methods return a reactor that finishes the call; the unary one returns its status
 * directly.
 */
#include "lib/plugin/internal/plugin/services.h"

#include <grpcpp/impl/codegen/server_callback_handlers.h>
#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/support/method_handler.h>

namespace plugin {

namespace {
grpc::Status unimplemented(const char* method) {
  return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, std::string("method ") + method + " not implemented");
}

// A call answered at once with a status.
template <class Reactor>
class finished final : public Reactor {
 public:
  // Finishing inside the constructor is allowed: gRPC holds the operation back until the reactor
  // is bound to its call.
  explicit finished(grpc::Status status) { this->Finish(std::move(status)); }
  // OnDone is the last callback gRPC makes on a reactor, so the object, created with new for one
  // call, frees itself here.
  void OnDone() override { delete this; }
};
}  // namespace

GRPCBrokerServer::GRPCBrokerServer() {
  AddMethod(new grpc::internal::RpcServiceMethod(kStartStreamMethod, grpc::internal::RpcMethod::BIDI_STREAMING,
                                                 nullptr));
  // Index 0 is the method added just above. It was added with a null handler because the callback
  // handler is supplied here.
  MarkMethodCallback(0, new grpc::internal::CallbackBidiHandler<ConnInfo, ConnInfo>(
                            [this](grpc::CallbackServerContext* ctx) { return StartStream(ctx); }));
}

grpc::ServerBidiReactor<ConnInfo, ConnInfo>* GRPCBrokerServer::StartStream(grpc::CallbackServerContext*) {
  return new finished<grpc::ServerBidiReactor<ConnInfo, ConnInfo>>(unimplemented("StartStream"));
}

GRPCControllerServer::GRPCControllerServer() {
  // Shutdown uses the synchronous API: its handler is given at once and the call ends when the
  // member returns, with no reactor involved.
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
  AddMethod(new grpc::internal::RpcServiceMethod(kStreamStdioMethod, grpc::internal::RpcMethod::SERVER_STREAMING,
                                                 nullptr));
  MarkMethodCallback(0, new grpc::internal::CallbackServerStreamingHandler<google::protobuf::Empty, StdioData>(
                            [this](grpc::CallbackServerContext* ctx, const google::protobuf::Empty* req) {
                              // Resolved at call time, not in this constructor, so a subclass's
                              // StreamStdio is reached.
                              return StreamStdio(ctx, req);
                            }));
}

grpc::ServerWriteReactor<StdioData>* GRPCStdioServer::StreamStdio(grpc::CallbackServerContext*,
                                                                const google::protobuf::Empty*) {
  return new finished<grpc::ServerWriteReactor<StdioData>>(unimplemented("StreamStdio"));
}

}  // namespace plugin
