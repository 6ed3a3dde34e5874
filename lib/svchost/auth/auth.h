// Credentials for requests to service hosts: where they come from (a
// credentials source), what they are (host credentials) and the one kind the
// program has, a bearer token.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "lib/svchost/hostname.h"
#include "platform/dynval/value.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/json/json.h"

namespace auth {

// Credentials that can prepare a request to their host.
class HostCredentials {
 public:
  virtual ~HostCredentials() = default;
  // Adds the credentials to req.
  virtual void PrepareRequest(http::Request& req) const = 0;
  // The credentials as a bearer token text.
  virtual std::string Token() const = 0;
};

// Host credentials that can also be stored.
class HostCredentialsWritable : public HostCredentials {
 public:
  // The credentials as a value for storing.
  virtual dynval::Value ToStore() const = 0;
};

using HostCredentialsPtr = std::shared_ptr<const HostCredentials>;

// A bearer token. An immutable value; copy freely.
class HostCredentialsToken : public HostCredentialsWritable {
 public:
  explicit HostCredentialsToken(std::string token) : token_(std::move(token)) {}

  // Sets "Authorization" to exactly "Bearer <token>", replacing earlier
  // values. A request to a plain-http URL gets nothing: the token must not
  // travel in clear text.
  void PrepareRequest(http::Request& req) const override;
  std::string Token() const override { return token_; }
  // An object with the single attribute "token" (the token in NFC).
  dynval::Value ToStore() const override;

 private:
  std::string token_;
};

// Where credentials come from. Implementations guard their own state: they
// may be called from several threads at once.
class CredentialsSource {
 public:
  virtual ~CredentialsSource() = default;
  // The credentials for host; null (and no error) when there are none.
  virtual errors::Result<HostCredentialsPtr> ForHost(const svchost::Hostname& host) = 0;
  virtual errors::Error ForgetForHost(const svchost::Hostname& host) = 0;
  virtual errors::Error StoreForHost(const svchost::Hostname& host, const HostCredentialsWritable& credentials) = 0;
};

// Host name -> attribute name -> value.
using StaticCredentials = std::map<svchost::Hostname, std::map<std::string, json::Value>>;

// A read-only source over creds: a host whose attribute "token" is a text
// has that token; every other host has no credentials. An empty map is a
// source without any credentials. Storing and forgetting always fail.
std::shared_ptr<CredentialsSource> StaticCredentialsSource(StaticCredentials creds = {});

}  // namespace auth
