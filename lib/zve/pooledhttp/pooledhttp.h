// The HTTP transport every client of the program uses.
#pragma once

#include <memory>

#include "platform/http/transport.h"

namespace pooledhttp {

// A new connection-pooling transport of its own (never shared): proxy from
// the environment, 30 s connect time-out and keep-alive, both address
// families, 100 idle connections in all and the number of usable processors
// plus one per host, 90 s idle time-out, 10 s for the TLS handshake, 1 s for
// a "100 Continue", HTTP/2 attempted.
std::shared_ptr<http::Transport> DefaultPooledTransport();

}  // namespace pooledhttp
