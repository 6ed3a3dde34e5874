/*
 * Bundles the clients of three gRPC services behind one interface and sets the message size limits
 * for their channels. A caller can build its channels with ChannelArgs() and pass them to the
 * channel overload of NewGRPCClient, which wraps each in its service client and hands these to the
 * other overload.
 */
#include "zorvath/rpcapi/client.h"

namespace rpcapi {
namespace {

class grpcClient : public Client {
 public:
  grpcClient(std::shared_ptr<zorvath1::dependencies::DependenciesClient> dependencies,
             std::shared_ptr<zorvath1::stacks::StacksClient> stacks,
             std::shared_ptr<zorvath1::packages::PackagesClient> packages)
      : dependencies_(std::move(dependencies)), stacks_(std::move(stacks)), packages_(std::move(packages)) {}

  std::shared_ptr<zorvath1::dependencies::DependenciesClient> Dependencies() const override { return dependencies_; }
  std::shared_ptr<zorvath1::packages::PackagesClient> Packages() const override { return packages_; }
  std::shared_ptr<zorvath1::stacks::StacksClient> Stacks() const override { return stacks_; }

 private:
  std::shared_ptr<zorvath1::dependencies::DependenciesClient> dependencies_;
  std::shared_ptr<zorvath1::stacks::StacksClient> stacks_;
  std::shared_ptr<zorvath1::packages::PackagesClient> packages_;
};

}  // namespace

// Sets both directions, because gRPC limits them separately; by default it refuses received
// messages above 4 MB.
void SetMessageLimits(grpc::ChannelArguments& args) {
  args.SetMaxReceiveMessageSize(kMaxMessageSize);
  args.SetMaxSendMessageSize(kMaxMessageSize);
}

// The limits take effect only when the arguments are given at channel creation; an existing
// channel keeps its own.
grpc::ChannelArguments ChannelArgs() {
  grpc::ChannelArguments args;
  SetMessageLimits(args);
  return args;
}

std::shared_ptr<Client> NewGRPCClient(std::shared_ptr<zorvath1::dependencies::DependenciesClient> dependencies,
                                      std::shared_ptr<zorvath1::stacks::StacksClient> stacks,
                                      std::shared_ptr<zorvath1::packages::PackagesClient> packages) {
  return std::make_shared<grpcClient>(std::move(dependencies), std::move(stacks), std::move(packages));
}

// The three parameters are separate shared pointers, so a caller may pass the same channel for all
// of them.
std::shared_ptr<Client> NewGRPCClient(std::shared_ptr<grpc::Channel> dependencies,
                                      std::shared_ptr<grpc::Channel> stacks,
                                      std::shared_ptr<grpc::Channel> packages) {
  return NewGRPCClient(zorvath1::dependencies::NewDependenciesClient(std::move(dependencies)),
                       zorvath1::stacks::NewStacksClient(std::move(stacks)),
                       zorvath1::packages::NewPackagesClient(std::move(packages)));
}

}  // namespace rpcapi
