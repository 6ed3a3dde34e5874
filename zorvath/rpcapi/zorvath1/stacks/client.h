// Client of the engine's Stacks service ("zorvath1.stacks.Stacks"): stack
// configurations, their validation, and the migration of a workspace state.
//
// Each unary operation takes the command context and the request and gives
// the response, or the call's status error (rpccall::StatusError) unchanged.
// MigrateZorvathState gives a stream whose Recv yields the events, then
// errors::ErrEOF at the normal end, or the status error of a call that
// failed (also one that could not reach the engine at all).
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "zorvath/rpcapi/rpccall/rpccall.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.grpc.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.pb.h"

namespace zorvath1::stacks {

// The receiving side of MigrateZorvathState.
using Stacks_MigrateZorvathStateClient = rpccall::ServerStream<MigrateZorvathState_Event>;

class StacksClient {
 public:
  virtual ~StacksClient() = default;

  virtual errors::Result<OpenStackConfiguration_Response> OpenStackConfiguration(
      const context::Context& ctx, const OpenStackConfiguration_Request& req) = 0;
  virtual errors::Result<CloseStackConfiguration_Response> CloseStackConfiguration(
      const context::Context& ctx, const CloseStackConfiguration_Request& req) = 0;
  virtual errors::Result<ValidateStackConfiguration_Response> ValidateStackConfiguration(
      const context::Context& ctx, const ValidateStackConfiguration_Request& req) = 0;
  virtual errors::Result<OpenZorvathState_Response> OpenZorvathState(const context::Context& ctx,
                                                                     const OpenZorvathState_Request& req) = 0;
  virtual errors::Result<CloseZorvathState_Response> CloseZorvathState(const context::Context& ctx,
                                                                       const CloseZorvathState_Request& req) = 0;
  // The stream lives no longer than the call should: dropping it before its
  // end cancels the call.
  virtual errors::Result<std::unique_ptr<Stacks_MigrateZorvathStateClient>> MigrateZorvathState(
      const context::Context& ctx, const MigrateZorvathState_Request& req) = 0;
};

// A client that makes every call on cc. The connection may be shared by
// several threads; the client adds no locking of its own.
std::shared_ptr<StacksClient> NewStacksClient(std::shared_ptr<grpc::Channel> cc);

}  // namespace zorvath1::stacks
