// The engine client of one command call: the Dependencies, Packages and
// Stacks service clients over the three connections the host's broker
// gave for the call.
//
// Connections to the engine should be made with ChannelArgs(), which lifts
// gRPC's default 4 MiB receive limit (state files are much larger); the
// limit is a property of the connection, so it cannot be raised per call.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>

#include "zorvath/rpcapi/zorvath1/dependencies/client.h"
#include "zorvath/rpcapi/zorvath1/packages/client.h"
#include "zorvath/rpcapi/zorvath1/stacks/client.h"

namespace rpcapi {

// The largest message sent or received on an engine connection.
inline constexpr int kMaxMessageSize = 2147483647;

// Sets the maximum receive and send message sizes of an engine connection
// to kMaxMessageSize; a dialer that builds its own arguments calls it on
// them.
void SetMessageLimits(grpc::ChannelArguments& args);
// Channel arguments for an engine connection: only the message limits of
// SetMessageLimits. Dialers add their own on top.
grpc::ChannelArguments ChannelArgs();

class Client {
 public:
  virtual ~Client() = default;
  virtual std::shared_ptr<zorvath1::dependencies::DependenciesClient> Dependencies() const = 0;
  virtual std::shared_ptr<zorvath1::packages::PackagesClient> Packages() const = 0;
  virtual std::shared_ptr<zorvath1::stacks::StacksClient> Stacks() const = 0;
};

// The bundle of three service clients, handed back unchanged.
std::shared_ptr<Client> NewGRPCClient(std::shared_ptr<zorvath1::dependencies::DependenciesClient> dependencies,
                                      std::shared_ptr<zorvath1::stacks::StacksClient> stacks,
                                      std::shared_ptr<zorvath1::packages::PackagesClient> packages);
// The bundle of the three service clients made on these connections, one
// per service. Each connection may be used from several threads at once.
std::shared_ptr<Client> NewGRPCClient(std::shared_ptr<grpc::Channel> dependencies,
                                      std::shared_ptr<grpc::Channel> stacks,
                                      std::shared_ptr<grpc::Channel> packages);

}  // namespace rpcapi
