/*
 * Implements the PackagesClient interface by forwarding each operation to the generated gRPC stub.
 * The request goes straight to the stub inside a callback, while rpccall::Unary receives the
 * command context and supplies the callback with the client context and the response to fill. The
 * only state is the channel and the stub built on it, so no call depends on an earlier one.
 */
#include "zorvath/rpcapi/zorvath1/packages/client.h"

#include "zorvath/rpcapi/rpccall/rpccall.h"

namespace zorvath1::packages {
namespace {

class packagesClient : public PackagesClient {
 public:
  // Initializing stub_ from cc_ works because cc_ is declared first; the parameter cc is empty
  // after the move.
  explicit packagesClient(std::shared_ptr<grpc::Channel> cc) : cc_(std::move(cc)), stub_(cc_) {}

  errors::Result<ProviderPackageVersions_Response> ProviderPackageVersions(
      const context::Context& ctx, const ProviderPackageVersions_Request& req) override {
    // Captures by reference are enough as long as Unary finishes with the callback before it
    // returns, since req belongs to the caller.
    return rpccall::Unary<ProviderPackageVersions_Response>(
        ctx, [&](grpc::ClientContext* c, ProviderPackageVersions_Response* r) {
          return stub_.ProviderPackageVersions(c, req, r);
        });
  }
  errors::Result<FetchProviderPackage_Response> FetchProviderPackage(const context::Context& ctx,
                                                                     const FetchProviderPackage_Request& req) override {
    return rpccall::Unary<FetchProviderPackage_Response>(
        ctx, [&](grpc::ClientContext* c, FetchProviderPackage_Response* r) {
          return stub_.FetchProviderPackage(c, req, r);
        });
  }
  errors::Result<ModulePackageVersions_Response> ModulePackageVersions(
      const context::Context& ctx, const ModulePackageVersions_Request& req) override {
    return rpccall::Unary<ModulePackageVersions_Response>(
        ctx, [&](grpc::ClientContext* c, ModulePackageVersions_Response* r) {
          return stub_.ModulePackageVersions(c, req, r);
        });
  }
  errors::Result<ModulePackageSourceAddr_Response> ModulePackageSourceAddr(
      const context::Context& ctx, const ModulePackageSourceAddr_Request& req) override {
    return rpccall::Unary<ModulePackageSourceAddr_Response>(
        ctx, [&](grpc::ClientContext* c, ModulePackageSourceAddr_Response* r) {
          return stub_.ModulePackageSourceAddr(c, req, r);
        });
  }
  errors::Result<FetchModulePackage_Response> FetchModulePackage(const context::Context& ctx,
                                                                 const FetchModulePackage_Request& req) override {
    return rpccall::Unary<FetchModulePackage_Response>(
        ctx, [&](grpc::ClientContext* c, FetchModulePackage_Response* r) {
          return stub_.FetchModulePackage(c, req, r);
        });
  }

 private:
  std::shared_ptr<grpc::Channel> cc_;
  Packages::Stub stub_;
};

}  // namespace

// The returned pointer shares ownership of the channel through the client, so the caller may drop
// its own reference to the channel.
std::shared_ptr<PackagesClient> NewPackagesClient(std::shared_ptr<grpc::Channel> cc) {
  return std::make_shared<packagesClient>(std::move(cc));
}

}  // namespace zorvath1::packages
