// The three services of the plugin protocol as the plugin serves them: the
// connection broker, the controller and the standard-stream forwarder.
//
// Only the messages are generated; the service glue is written here so that
// the generated service classes (named like the library's own broker) never
// enter the program. Each class is a gRPC service whose methods answer
// "method X not implemented" until a subclass provides them. The two
// streaming methods are served through the callback API, whose reactors
// learn of a call's end as it happens.
#pragma once

#include <google/protobuf/empty.pb.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/impl/service_type.h>
#include <grpcpp/support/server_callback.h>
#include <grpcpp/support/sync_stream.h>

#include "lib/plugin/internal/plugin/grpc_broker.pb.h"
#include "lib/plugin/internal/plugin/grpc_controller.pb.h"
#include "lib/plugin/internal/plugin/grpc_stdio.pb.h"

namespace plugin {

inline constexpr char kStartStreamMethod[] = "/plugin.GRPCBroker/StartStream";
inline constexpr char kShutdownMethod[] = "/plugin.GRPCController/Shutdown";
inline constexpr char kStreamStdioMethod[] = "/plugin.GRPCStdio/StreamStdio";

// "plugin.GRPCBroker": the bidirectional StartStream of ConnInfo messages.
class GRPCBrokerServer : public grpc::Service {
 public:
  GRPCBrokerServer();
  virtual grpc::ServerBidiReactor<ConnInfo, ConnInfo>* StartStream(grpc::CallbackServerContext* ctx);
};

// "plugin.GRPCController": the unary Shutdown.
class GRPCControllerServer : public grpc::Service {
 public:
  GRPCControllerServer();
  virtual grpc::Status Shutdown(grpc::ServerContext* ctx, const Empty* req, Empty* resp);
};

// "plugin.GRPCStdio": the server-streaming StreamStdio.
class GRPCStdioServer : public grpc::Service {
 public:
  GRPCStdioServer();
  virtual grpc::ServerWriteReactor<StdioData>* StreamStdio(grpc::CallbackServerContext* ctx,
                                                           const google::protobuf::Empty* req);
};

}  // namespace plugin
