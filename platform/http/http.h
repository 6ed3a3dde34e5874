// The HTTP client layer: requests, responses, round trippers and a client
// that follows redirects and bounds exchanges by a time-out. The transport
// that really sends requests is in transport.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/header.h"
#include "platform/io/io.h"
#include "platform/url/url.h"

namespace http {

// Something that can be closed; closing twice is harmless.
class Closer {
 public:
  virtual ~Closer() = default;
  virtual errors::Error Close() = 0;
};

// A byte source that must be closed once the reader is done with it.
class ReadCloser : public io::Reader, public Closer {};

// A ReadCloser whose Close does nothing, over r.
std::shared_ptr<ReadCloser> NopCloser(std::shared_ptr<io::Reader> r);
// The empty body: reads give EOF at once. A request whose Body is this (or
// null) has no body.
const std::shared_ptr<ReadCloser>& NoBody();
// A body over fixed bytes.
std::shared_ptr<ReadCloser> BytesBody(std::string data);

struct Request;
using RequestPtr = std::shared_ptr<Request>;

// One outgoing request. Copying a Request is a shallow copy: the body
// reader and the context are shared.
struct Request {
  std::string Method = "GET";
  // Only http and https URLs are ever sent.
  url::URL URL;
  http::Header Header;
  // The body; null or NoBody() for none.
  std::shared_ptr<ReadCloser> Body;
  // Hands out a fresh copy of the body (for following a redirect that keeps
  // the body); empty when the body cannot be replayed.
  std::function<errors::Result<std::shared_ptr<ReadCloser>>()> GetBody;
  // The body's length: > 0 known, 0 with a body or -1 unknown (sent chunked).
  int64_t ContentLength = 0;

  const context::Context& Context() const { return ctx_; }
  // A shallow copy carrying ctx.
  RequestPtr WithContext(context::Context ctx) const;
  void SetContext(context::Context ctx) { ctx_ = std::move(ctx); }

 private:
  context::Context ctx_;
};

// Makes a request. The method must be a token ("invalid method %q"); the
// URL must parse (its error returned unchanged). A URL without a scheme or
// host fails only when sent.
errors::Result<RequestPtr> NewRequestWithContext(const context::Context& ctx, std::string_view method,
                                                 std::string_view url, std::shared_ptr<ReadCloser> body = nullptr);

// One answer. Body is never null; the receiver must close it.
struct Response {
  std::string Status;  // "200 OK"
  int StatusCode = 0;
  std::string Proto;   // "HTTP/1.1"
  http::Header Header;
  std::shared_ptr<ReadCloser> Body;
  // The declared length; -1 when unknown.
  int64_t ContentLength = -1;
  // The request that produced this answer (the last one after redirects).
  std::shared_ptr<const http::Request> Request;
};
using ResponsePtr = std::shared_ptr<Response>;

// The standard reason phrase of a status code; empty when unknown.
std::string StatusText(int code);

// Sends one request and gives its answer. Implementations may be shared by
// any number of threads.
class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  virtual errors::Result<ResponsePtr> RoundTrip(const RequestPtr& req) = 0;
  // Closes connections kept for reuse; the default does nothing.
  virtual void CloseIdleConnections() {}
};

// The error of a failed Client exchange: "Get \"https://host/x\": cause",
// with any password in the URL shown as "***".
class URLError : public errors::ErrorImpl {
 public:
  URLError(std::string op, std::string url, errors::Error err)
      : Op(std::move(op)), URL(std::move(url)), Err(std::move(err)) {}
  std::string Text() const override;
  errors::Error Unwrap() const override { return Err; }
  std::string TypeName() const override { return "*url.Error"; }

  std::string Op;
  std::string URL;
  errors::Error Err;
};

// A failed verification of the server's certificate.
class CertificateError : public errors::ErrorImpl {
 public:
  explicit CertificateError(std::string detail) : detail_(std::move(detail)) {}
  std::string Text() const override { return "x509: certificate verification failed: " + detail_; }
  std::string TypeName() const override { return "x509.CertificateError"; }

 private:
  std::string detail_;
};

// Decides whether to follow a redirect to req (already built, with its
// headers); via holds the requests made so far, oldest first. An error stops
// the exchange with that error.
using CheckRedirectFunc = std::function<errors::Error(const Request& req, const std::vector<RequestPtr>& via)>;

// Sends requests through Transport and follows redirects (301, 302, 303,
// 307, 308). Without CheckRedirect at most 10 redirects are followed ("stopped
// after 10 redirects"). The "Authorization", "Www-Authenticate", "Cookie" and
// "Cookie2" headers go along on a redirect only to the first request's host
// or a subdomain of it, and never from https to http. With a Timeout the
// whole exchange, redirects and reading the body included, must finish in it.
class Client {
 public:
  std::shared_ptr<RoundTripper> Transport;  // null: the shared default transport
  CheckRedirectFunc CheckRedirect;
  std::chrono::nanoseconds Timeout{0};
  // Credentials go along on a redirect only to the first request's exact
  // origin: the same scheme, host and port (no subdomain, no other port).
  bool CredentialsToSameOriginOnly = false;

  errors::Result<ResponsePtr> Do(const RequestPtr& req) const;
  void CloseIdleConnections() const;

 private:
  RoundTripper& transport() const;
};

// True for "localhost", an IPv4 address in 127.0.0.0/8 and the IPv6 address
// ::1 (brackets allowed); a name that only begins with "127." is not.
bool IsLoopbackHost(std::string_view host);

// True when a and b have the same scheme, host (letter case aside) and
// port, a missing port read as the scheme's default.
bool SameOrigin(const url::URL& a, const url::URL& b);

// The process's shared default transport (made on first use).
std::shared_ptr<RoundTripper> DefaultTransport();

}  // namespace http
