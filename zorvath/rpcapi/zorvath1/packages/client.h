// Client of the engine's Packages service ("zorvath1.packages.Packages"):
// provider and module package look-ups and downloads. Every operation stands
// alone (no handles).
//
// Each operation takes the command context and the request and gives the
// response, or the call's status error (rpccall::StatusError) unchanged.
// A successful call may still carry error diagnostics next to an empty or
// partial result.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "zorvath/rpcapi/zorvath1/packages/packages.grpc.pb.h"
#include "zorvath/rpcapi/zorvath1/packages/packages.pb.h"

namespace zorvath1::packages {

class PackagesClient {
 public:
  virtual ~PackagesClient() = default;

  virtual errors::Result<ProviderPackageVersions_Response> ProviderPackageVersions(
      const context::Context& ctx, const ProviderPackageVersions_Request& req) = 0;
  virtual errors::Result<FetchProviderPackage_Response> FetchProviderPackage(
      const context::Context& ctx, const FetchProviderPackage_Request& req) = 0;
  virtual errors::Result<ModulePackageVersions_Response> ModulePackageVersions(
      const context::Context& ctx, const ModulePackageVersions_Request& req) = 0;
  virtual errors::Result<ModulePackageSourceAddr_Response> ModulePackageSourceAddr(
      const context::Context& ctx, const ModulePackageSourceAddr_Request& req) = 0;
  virtual errors::Result<FetchModulePackage_Response> FetchModulePackage(const context::Context& ctx,
                                                                         const FetchModulePackage_Request& req) = 0;
};

// A client that makes every call on cc. The connection may be shared by
// several threads; the client adds no locking of its own.
std::shared_ptr<PackagesClient> NewPackagesClient(std::shared_ptr<grpc::Channel> cc);

}  // namespace zorvath1::packages
