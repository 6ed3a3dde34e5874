// The HTTP transport: sends requests over pooled, kept-alive connections.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/http/http.h"

namespace http {

namespace internal {
struct Pool;
}

// Sends one request per RoundTrip over a pool of connections that are kept
// for reuse. Redirects are not followed here (Client does that). The
// request's context ends an exchange promptly, also while the body is read.
//
// The settings are read when a request is sent; set them before the
// transport is shared.
class Transport : public RoundTripper {
 public:
  Transport();
  ~Transport() override;

  // Take the proxy from HTTPS_PROXY / https_proxy (https URLs) or
  // HTTP_PROXY / http_proxy (http URLs), honouring NO_PROXY / no_proxy;
  // requests to the loopback host are never proxied. Off: no proxy.
  bool ProxyFromEnvironment = false;
  // Time to set up a connection (TCP connect); 0: no limit of our own.
  std::chrono::milliseconds DialTimeout{0};
  // TCP keep-alive probe period; 0: keep-alive probes off.
  std::chrono::milliseconds KeepAlive{0};
  // Try both address families, the second after a short delay (RFC 6555).
  bool DualStack = false;
  // Largest number of idle connections kept in all; 0: no limit.
  int MaxIdleConns = 0;
  // Largest number of idle connections kept per host; 0: 2.
  int MaxIdleConnsPerHost = 0;
  // An idle connection is closed after this; 0: never.
  std::chrono::milliseconds IdleConnTimeout{0};
  // Time for the TLS handshake, on top of DialTimeout.
  std::chrono::milliseconds TLSHandshakeTimeout{0};
  // Wait for the server's "100 Continue" on a request that expects one.
  std::chrono::milliseconds ExpectContinueTimeout{0};
  // Offer HTTP/2 on TLS connections; off: HTTP/1.1 only.
  bool ForceAttemptHTTP2 = false;
  // A PEM file of certificate authorities to trust instead of the system's;
  // empty: the file of SSL_CERT_FILE and the directory of SSL_CERT_DIR when
  // either is set, else the system's.
  std::string RootCAFile;

  errors::Result<ResponsePtr> RoundTrip(const RequestPtr& req) override;
  void CloseIdleConnections() override;

  // Number of idle connections kept now.
  int IdleConnections() const;

 private:
  std::shared_ptr<internal::Pool> pool_;
};

}  // namespace http
