// The process entry of zvstacks: a plugin of the host, serving the one
// plugin "stacks" until the host shuts it down.
#include <unistd.h>

#include <cstdio>

#include "internal/logging/logging.h"
#include "lib/plugin/serve.h"
#include "plugin/plugin.h"

int main() {
  logging::RouteStandardLog();

  plugin::ServeConfig cfg;
  cfg.Handshake = plugin::Handshake();
  cfg.Plugins = {{"stacks", std::make_shared<plugin::GRPCStacksPlugin>()}};
  cfg.GRPCServerFactory = plugin::DefaultGRPCServer;
  plugin::Serve(cfg);

  // Whatever made serving return, the process ends with 0. Handlers may
  // still be running: end without static destructors.
  std::fflush(nullptr);
  ::_exit(0);
}
