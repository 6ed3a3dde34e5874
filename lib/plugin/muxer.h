// The seam for gRPC stream multiplexing on the plugin connection.
#pragma once

#include "platform/errors/errors.h"

namespace plugin {

// The multiplexer of the plugin connection, as serving and the broker hold
// it. Serving makes none while multiplexing is not available, so the broker
// always dials the announced sockets; a multiplexer that reports Enabled
// takes over the broker's dial path.
class GRPCMuxer {
 public:
  virtual ~GRPCMuxer() = default;
  virtual bool Enabled() const = 0;
  virtual errors::Error Close() = 0;
};

}  // namespace plugin
