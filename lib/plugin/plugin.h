// The plugins a plugin process serves.
#pragma once

#include <grpcpp/grpcpp.h>

#include <map>
#include <memory>
#include <string>

#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace plugin {

class GRPCBroker;
class RPCServer;

// A plugin of the library's older transport. No plugin of this program is
// served that way; the operations only exist so a plugin can refuse them.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual errors::Error Server() = 0;
  virtual errors::Error Client() = 0;
};

// A plugin served over gRPC.
class GRPCPlugin {
 public:
  virtual ~GRPCPlugin() = default;
  // Registers the plugin's services on the server (before it starts).
  virtual errors::Error GRPCServer(std::shared_ptr<GRPCBroker> broker, RPCServer& server) = 0;
  // The host side of the plugin.
  virtual errors::Error GRPCClient(const context::Context& ctx, std::shared_ptr<GRPCBroker> broker,
                                   std::shared_ptr<grpc::Channel> conn) = 0;
};

// Plugin name -> plugin. A gRPC plugin derives from both Plugin and GRPCPlugin.
using PluginSet = std::map<std::string, std::shared_ptr<Plugin>>;

}  // namespace plugin
