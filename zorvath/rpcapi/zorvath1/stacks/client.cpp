/*
 * Implements the StacksClient interface with two kinds of call. The operations that give a single
 * response run a stub call through rpccall::Unary, while MigrateZorvathState starts a server
 * stream directly on the channel and hands the caller a reader for its events. Handles travel only
 * inside requests and responses; the client neither stores nor closes them.
 */
#include "zorvath/rpcapi/zorvath1/stacks/client.h"

namespace zorvath1::stacks {
namespace {

class stacksClient : public StacksClient {
 public:
  // Here cc_ is needed beyond setting up the stub, because the streaming call uses the channel
  // itself. It must be declared before stub_, which is initialized from it.
  explicit stacksClient(std::shared_ptr<grpc::Channel> cc) : cc_(std::move(cc)), stub_(cc_) {}

  errors::Result<OpenStackConfiguration_Response> OpenStackConfiguration(
      const context::Context& ctx, const OpenStackConfiguration_Request& req) override {
    return rpccall::Unary<OpenStackConfiguration_Response>(
        ctx, [&](grpc::ClientContext* c, OpenStackConfiguration_Response* r) {
          return stub_.OpenStackConfiguration(c, req, r);
        });
  }
  errors::Result<CloseStackConfiguration_Response> CloseStackConfiguration(
      const context::Context& ctx, const CloseStackConfiguration_Request& req) override {
    return rpccall::Unary<CloseStackConfiguration_Response>(
        ctx, [&](grpc::ClientContext* c, CloseStackConfiguration_Response* r) {
          return stub_.CloseStackConfiguration(c, req, r);
        });
  }
  errors::Result<ValidateStackConfiguration_Response> ValidateStackConfiguration(
      const context::Context& ctx, const ValidateStackConfiguration_Request& req) override {
    return rpccall::Unary<ValidateStackConfiguration_Response>(
        ctx, [&](grpc::ClientContext* c, ValidateStackConfiguration_Response* r) {
          return stub_.ValidateStackConfiguration(c, req, r);
        });
  }
  errors::Result<OpenZorvathState_Response> OpenZorvathState(const context::Context& ctx,
                                                             const OpenZorvathState_Request& req) override {
    return rpccall::Unary<OpenZorvathState_Response>(
        ctx, [&](grpc::ClientContext* c, OpenZorvathState_Response* r) { return stub_.OpenZorvathState(c, req, r); });
  }
  errors::Result<CloseZorvathState_Response> CloseZorvathState(const context::Context& ctx,
                                                               const CloseZorvathState_Request& req) override {
    return rpccall::Unary<CloseZorvathState_Response>(
        ctx, [&](grpc::ClientContext* c, CloseZorvathState_Response* r) { return stub_.CloseZorvathState(c, req, r); });
  }
  // Success gives the caller sole ownership of the stream reader.
  errors::Result<std::unique_ptr<Stacks_MigrateZorvathStateClient>> MigrateZorvathState(
      const context::Context& ctx, const MigrateZorvathState_Request& req) override {
    // Gives "/zorvath1.stacks.Stacks/MigrateZorvathState", built once on first use. The method
    // part is a plain literal that the compiler cannot check against the service, so renaming the
    // rpc means changing it here as well.
    static const std::string method = std::string("/") + Stacks::service_full_name() + "/MigrateZorvathState";
    return rpccall::StartServerStream<MigrateZorvathState_Event>(ctx, cc_, method, req);
  }

 private:
  std::shared_ptr<grpc::Channel> cc_;
  Stacks::Stub stub_;
};

}  // namespace

std::shared_ptr<StacksClient> NewStacksClient(std::shared_ptr<grpc::Channel> cc) {
  return std::make_shared<stacksClient>(std::move(cc));
}

}  // namespace zorvath1::stacks
