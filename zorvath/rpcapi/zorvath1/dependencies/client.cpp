/*
 * Implements the DependenciesClient interface over a gRPC channel. Each method passes the command
 * context and a small callback to rpccall::Unary; the callback makes the matching call on the
 * generated stub, and the Result from Unary goes back to the caller unchanged. Callers obtain the
 * client through NewDependenciesClient, as the class itself is local to this file. The client
 * remembers no handles and enforces no order between opening and closing them.
 */
#include "zorvath/rpcapi/zorvath1/dependencies/client.h"

#include "zorvath/rpcapi/rpccall/rpccall.h"

namespace zorvath1::dependencies {
namespace {

class dependenciesClient : public DependenciesClient {
 public:
  // The stub is built from the member cc_, not the parameter, which has already been moved from
  // and is empty by then.
  explicit dependenciesClient(std::shared_ptr<grpc::Channel> cc) : cc_(std::move(cc)), stub_(cc_) {}

  errors::Result<OpenSourceBundle_Response> OpenSourceBundle(const context::Context& ctx,
                                                             const OpenSourceBundle_Request& req) override {
    // The callback captures req and this by reference, so it may run only while this call is in
    // progress. The response type is spelled out because it cannot be deduced from a lambda's
    // parameters.
    return rpccall::Unary<OpenSourceBundle_Response>(
        ctx, [&](grpc::ClientContext* c, OpenSourceBundle_Response* r) { return stub_.OpenSourceBundle(c, req, r); });
  }
  errors::Result<CloseSourceBundle_Response> CloseSourceBundle(const context::Context& ctx,
                                                               const CloseSourceBundle_Request& req) override {
    return rpccall::Unary<CloseSourceBundle_Response>(
        ctx, [&](grpc::ClientContext* c, CloseSourceBundle_Response* r) { return stub_.CloseSourceBundle(c, req, r); });
  }
  errors::Result<OpenDependencyLockFile_Response> OpenDependencyLockFile(
      const context::Context& ctx, const OpenDependencyLockFile_Request& req) override {
    return rpccall::Unary<OpenDependencyLockFile_Response>(
        ctx, [&](grpc::ClientContext* c, OpenDependencyLockFile_Response* r) {
          return stub_.OpenDependencyLockFile(c, req, r);
        });
  }
  errors::Result<CloseDependencyLocks_Response> CloseDependencyLocks(const context::Context& ctx,
                                                                     const CloseDependencyLocks_Request& req) override {
    return rpccall::Unary<CloseDependencyLocks_Response>(
        ctx, [&](grpc::ClientContext* c, CloseDependencyLocks_Response* r) {
          return stub_.CloseDependencyLocks(c, req, r);
        });
  }
  errors::Result<OpenProviderPluginCache_Response> OpenProviderPluginCache(
      const context::Context& ctx, const OpenProviderPluginCache_Request& req) override {
    return rpccall::Unary<OpenProviderPluginCache_Response>(
        ctx, [&](grpc::ClientContext* c, OpenProviderPluginCache_Response* r) {
          return stub_.OpenProviderPluginCache(c, req, r);
        });
  }
  errors::Result<CloseProviderPluginCache_Response> CloseProviderPluginCache(
      const context::Context& ctx, const CloseProviderPluginCache_Request& req) override {
    return rpccall::Unary<CloseProviderPluginCache_Response>(
        ctx, [&](grpc::ClientContext* c, CloseProviderPluginCache_Response* r) {
          return stub_.CloseProviderPluginCache(c, req, r);
        });
  }

 private:
  // Must stay declared before stub_: members are initialized in declaration order, and the stub's
  // initializer reads this one.
  std::shared_ptr<grpc::Channel> cc_;
  Dependencies::Stub stub_;
};

}  // namespace

std::shared_ptr<DependenciesClient> NewDependenciesClient(std::shared_ptr<grpc::Channel> cc) {
  return std::make_shared<dependenciesClient>(std::move(cc));
}

}  // namespace zorvath1::dependencies
