// Client of the engine's Dependencies service
// ("zorvath1.dependencies.Dependencies").
//
// Each operation takes the command context and the request and gives the
// response, or the call's status error (rpccall::StatusError) unchanged.
// Problems with a request's content are not call errors: the engine reports
// them as diagnostics inside the response.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.grpc.pb.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.pb.h"

namespace zorvath1::dependencies {

class DependenciesClient {
 public:
  virtual ~DependenciesClient() = default;

  virtual errors::Result<OpenSourceBundle_Response> OpenSourceBundle(const context::Context& ctx,
                                                                     const OpenSourceBundle_Request& req) = 0;
  virtual errors::Result<CloseSourceBundle_Response> CloseSourceBundle(const context::Context& ctx,
                                                                       const CloseSourceBundle_Request& req) = 0;
  virtual errors::Result<OpenDependencyLockFile_Response> OpenDependencyLockFile(
      const context::Context& ctx, const OpenDependencyLockFile_Request& req) = 0;
  virtual errors::Result<CloseDependencyLocks_Response> CloseDependencyLocks(
      const context::Context& ctx, const CloseDependencyLocks_Request& req) = 0;
  virtual errors::Result<OpenProviderPluginCache_Response> OpenProviderPluginCache(
      const context::Context& ctx, const OpenProviderPluginCache_Request& req) = 0;
  virtual errors::Result<CloseProviderPluginCache_Response> CloseProviderPluginCache(
      const context::Context& ctx, const CloseProviderPluginCache_Request& req) = 0;
};

// A client that makes every call on cc. The connection may be shared by
// several threads; the client adds no locking of its own.
std::shared_ptr<DependenciesClient> NewDependenciesClient(std::shared_ptr<grpc::Channel> cc);

}  // namespace zorvath1::dependencies
