// Service discovery: a service host announces its services in a JSON
// document at "/.well-known/zorvath.json", mapping service ids such as
// "components.v3" to the URLs of those services. Disco fetches and caches
// these documents (one per host), applies host aliases and sends the host's
// credentials; Host answers the URL of one version of one service.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/svchost/auth/auth.h"
#include "lib/svchost/hostname.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "platform/url/url.h"

namespace disco {

// The user agent of discovery requests that carry none of their own.
inline constexpr std::string_view kDefaultUserAgent = "zorvath-svchost/1.0";
// The largest discovery document read, declared or received.
inline constexpr int64_t kMaxDocumentSize = 1048576;

// A discovery document: service id -> value.
using Services = std::map<std::string, json::Value>;

// ---- errors ----

// The discovery document could not be fetched. The cause shows only in the
// text.
class ErrServiceDiscoveryNetworkRequest : public errors::ErrorImpl {
 public:
  explicit ErrServiceDiscoveryNetworkRequest(errors::Error err) : err_(std::move(err)) {}
  std::string Text() const override { return "failed to request discovery document: " + err_.Text(); }
  std::string TypeName() const override { return "disco.ErrServiceDiscoveryNetworkRequest"; }

 private:
  errors::Error err_;
};

// The host offers no version of the service. hostname is empty when the host
// has no document.
class ErrServiceNotProvided : public errors::ErrorImpl {
 public:
  ErrServiceNotProvided(std::string hostname, std::string service)
      : hostname(std::move(hostname)), service(std::move(service)) {}
  std::string Text() const override;
  std::string TypeName() const override { return "*disco.ErrServiceNotProvided"; }

  std::string hostname;
  std::string service;
};

// The host offers the service, but not in this version.
class ErrVersionNotSupported : public errors::ErrorImpl {
 public:
  ErrVersionNotSupported(std::string hostname, std::string service, std::string version)
      : hostname(std::move(hostname)), service(std::move(service)), version(std::move(version)) {}
  std::string Text() const override;
  std::string TypeName() const override { return "*disco.ErrVersionNotSupported"; }

  std::string hostname;
  std::string service;
  std::string version;
};

// No version constraints can be had: looking them up is switched off, or the
// versions service has none.
class ErrNoVersionConstraints : public errors::ErrorImpl {
 public:
  explicit ErrNoVersionConstraints(bool disabled) : disabled(disabled) {}
  std::string Text() const override {
    return disabled ? "vantrel disabled" : "unable to contact versions service";
  }
  std::string TypeName() const override { return "*disco.ErrNoVersionConstraints"; }

  bool disabled;
};

// ---- OAuth clients ----

// An OAuth grant type; "authz_code" and "password" have a meaning.
class OAuthGrantType {
 public:
  OAuthGrantType(std::string name) : name_(std::move(name)) {}
  OAuthGrantType(const char* name) : name_(name) {}
  const std::string& String() const { return name_; }
  // The authorisation code grant uses both endpoints, the password grant
  // only the token endpoint; other grants use neither.
  bool UsesAuthorizationEndpoint() const { return name_ == "authz_code"; }
  bool UsesTokenEndpoint() const { return name_ == "authz_code" || name_ == "password"; }
  friend auto operator<=>(const OAuthGrantType&, const OAuthGrantType&) = default;

 private:
  std::string name_;
};

inline const OAuthGrantType OAuthAuthzCodeGrant("authz_code");
inline const OAuthGrantType OAuthOwnerPasswordGrant("password");

class OAuthGrantTypeSet {
 public:
  OAuthGrantTypeSet() = default;
  explicit OAuthGrantTypeSet(std::set<OAuthGrantType> members) : m_(std::move(members)) {}
  bool Has(const OAuthGrantType& t) const { return m_.count(t) > 0; }
  bool RequiresAuthorizationEndpoint() const;
  bool RequiresTokenEndpoint() const;
  // disco.NewOAuthGrantTypeSet("a", "b") for debugging.
  std::string GoString() const;
  const std::set<OAuthGrantType>& Members() const { return m_; }
  friend bool operator==(const OAuthGrantTypeSet&, const OAuthGrantTypeSet&) = default;

 private:
  std::set<OAuthGrantType> m_;
};

OAuthGrantTypeSet NewOAuthGrantTypeSet(std::initializer_list<OAuthGrantType> types);

// How a client's credentials travel to the token endpoint.
enum class OAuthAuthStyle { InHeader, InParams };

// An OAuth 2.0 endpoint description.
struct OAuthEndpoint {
  std::string AuthURL;
  std::string TokenURL;
  OAuthAuthStyle AuthStyle = OAuthAuthStyle::InParams;
};

struct OAuthClient {
  std::string ID;
  std::optional<url::URL> AuthorizationURL;
  std::optional<url::URL> TokenURL;
  // The local ports a client may listen on for the authorisation redirect.
  uint16_t MinPort = 1024;
  uint16_t MaxPort = 65535;
  OAuthGrantTypeSet SupportedGrantTypes;
  std::vector<std::string> Scopes;

  // The URLs' texts (empty where absent); the client's credentials go in the
  // request's body parameters.
  OAuthEndpoint Endpoint() const;
};

// ---- version constraints ----

struct Constraints {
  std::string Service;
  std::string Product;
  std::string Minimum;
  std::string Maximum;
  std::vector<std::string> Excluding;
};

// ---- hosts ----

// The discovered services of one host. A cheap handle to an immutable value
// that several callers may share; the default value is the absent host.
class Host {
 public:
  Host() = default;

  // The URL of the service with this id ("name.vN"), resolved against the
  // document's final URL. Only http and https URLs without user information
  // are accepted.
  errors::Result<url::URL> ServiceURL(std::string_view id) const;
  errors::Result<std::shared_ptr<const OAuthClient>> ServiceOAuthClient(std::string_view id) const;
  // Asks the host's versions service for the constraints of the service for
  // the product, once and without retries.
  errors::Result<std::shared_ptr<const Constraints>> VersionConstraints(std::string_view id,
                                                                        std::string_view product) const;

  bool absent() const { return d_ == nullptr; }
  // The URL the document was obtained from, after redirects (empty for the
  // absent host).
  url::URL DiscoURL() const;
  // The document; absent when the host has none.
  std::optional<Services> services() const;

 private:
  friend class Disco;
  struct Data {
    url::URL discoURL;
    std::string hostname;
    std::optional<Services> services;
    std::shared_ptr<http::RoundTripper> transport;
    // Forced services may hold a list of OAuth client objects.
    bool forced = false;
  };
  explicit Host(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

  std::shared_ptr<const Data> d_;
};

// ---- the discovery client ----

// Adds a "User-Agent" header to a request that has no entry of that name
// (an empty value counts as one), then sends it through inner.
class userAgentRoundTripper : public http::RoundTripper {
 public:
  userAgentRoundTripper(std::shared_ptr<http::RoundTripper> inner, std::string userAgent)
      : innerRt(std::move(inner)), userAgent(std::move(userAgent)) {}
  errors::Result<http::ResponsePtr> RoundTrip(const http::RequestPtr& req) override;
  void CloseIdleConnections() override { innerRt->CloseIdleConnections(); }

  std::shared_ptr<http::RoundTripper> innerRt;
  std::string userAgent;
};

// The package's transport: the default user agent over a pooled transport.
std::shared_ptr<http::RoundTripper> DefaultTransport();

// Discovers and caches the services of hosts. May be used by several
// threads at once; SetCredentialsSource, SetUserAgent and Transport must be
// set before it is shared.
//
// Discovery runs on a background context: cancelling a command does not
// interrupt it. Each fetch makes at most four attempts of at most 5 seconds
// each, with waits of 100 ms, 200 ms and 400 ms between them (a server's
// "Retry-After" may set a wait, but never above 1 second).
class Disco {
 public:
  // Empty alias and host tables, no credentials source, DefaultTransport().
  Disco();
  explicit Disco(std::shared_ptr<auth::CredentialsSource> credentials);

  // The cached host, or the fetched document of host (or of its alias
  // target), cached under host on success.
  errors::Result<Host> Discover(const svchost::Hostname& host);
  // Discover, then ServiceURL.
  errors::Result<url::URL> DiscoverServiceURL(const svchost::Hostname& host, std::string_view id);
  // The credentials of host (or of its alias target); null without a source.
  errors::Result<auth::HostCredentialsPtr> CredentialsForHost(const svchost::Hostname& host);
  // The source; an empty static source when none is set.
  std::shared_ptr<auth::CredentialsSource> CredentialsSource() const;
  void SetCredentialsSource(std::shared_ptr<auth::CredentialsSource> src);
  // Transport becomes the user agent over a new pooled transport.
  void SetUserAgent(std::string userAgent);
  // Caches services (none: an empty map) for host, without a request.
  void ForceHostServices(const svchost::Hostname& host, std::optional<Services> services);
  // Discovering alias asks target instead.
  void Alias(const svchost::Hostname& alias, const svchost::Hostname& target);
  // Removes the alias and the cache entry under its name.
  void ForgetAlias(const svchost::Hostname& alias);
  void Forget(const svchost::Hostname& host);
  void ForgetAll();

  // Carries every discovery request; handed to each Host.
  std::shared_ptr<http::RoundTripper> Transport;

 private:
  errors::Result<Host> discoverRemote(const svchost::Hostname& host);

  std::map<svchost::Hostname, svchost::Hostname> aliases_;
  std::map<svchost::Hostname, Host> hostCache_;
  std::mutex mu_;
  std::shared_ptr<auth::CredentialsSource> credsSrc_;
};

}  // namespace disco
