// The client of the hosted service's component registry, the service
// "components.v3" of a component's host: the published versions of a
// component, and where one version can be downloaded.
//
// Example:
//   auto client = components::NewComponentClient(disco);  // disco may be null
//   auto versions = client->ComponentVersions(ctx, pkg, nullptr);  // every page, 50 at a time
//   auto src = client->ComponentLocation(ctx, pkg, "1.2.0");       // a remote source
//
// The base URL comes from service discovery of the component's host; each
// request carries the bearer token that the discovery client's credentials
// store holds for the base URL's host, and goes through a retrying HTTP
// client (4 attempts, waits of 1 s to 3 s). Every failure is an error value
// in lower case; nothing is retried here beyond what that client does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/sourceaddrs/remote.h"
#include "lib/svchost/disco/disco.h"
#include "lib/zvaddr/packages.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/response.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/url/url.h"

namespace components {

// The discovery id of the registry.
inline constexpr std::string_view kServiceID = "components.v3";
// A location answer declaring a longer body is logged; its body is never read.
inline constexpr int64_t kMaxLocationBodySize = 16384;

// Paging of a version list: "page[number]" and "page[size]", each left out
// when zero. The client fills the defaults into the record it is given and
// advances PageNumber page by page, ending at 0.
struct ComponentVersionListOptions {
  int PageNumber = 0;
  int PageSize = 0;
};

// One published version of a component.
struct ComponentVersion {
  int64_t ID = 0;
  std::string Namespace;
  std::string Name;
  std::string Version;
};
JSONAPI_RECORD(ComponentVersion, "components.ComponentVersion",
               JSONAPI_FIELD(ID, .jsonapi = "primary,component-versions"),
               JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(Version, .jsonapi = "attr,version"));

// The paging record of a version list answer, the service's usual one;
// only NextPage steers the client, null or absent reading as 0.
using Pagination = zve::Pagination;

class ComponentClient {
 public:
  virtual ~ComponentClient() = default;
  virtual errors::Result<sourceaddrs::RemoteSource> ComponentLocation(const context::Context& ctx,
                                                                      const zvaddr::ComponentPackage& pkg,
                                                                      const std::string& version) = 0;
  // opts may be null: every page from the first, 50 at a time. On any
  // error the pages already read are dropped.
  virtual errors::Result<std::vector<std::shared_ptr<ComponentVersion>>> ComponentVersions(
      const context::Context& ctx, const zvaddr::ComponentPackage& pkg, ComponentVersionListOptions* opts) = 0;
};

// Holds no mutable state of its own; may be shared. Requests are sequential.
class componentClient : public ComponentClient {
 public:
  errors::Result<sourceaddrs::RemoteSource> ComponentLocation(const context::Context& ctx,
                                                              const zvaddr::ComponentPackage& pkg,
                                                              const std::string& version) override;
  errors::Result<std::vector<std::shared_ptr<ComponentVersion>>> ComponentVersions(
      const context::Context& ctx, const zvaddr::ComponentPackage& pkg, ComponentVersionListOptions* opts) override;

  std::shared_ptr<retryhttp::Client> httpClient;  // never null
  std::shared_ptr<disco::Disco> services;         // null: every call fails before any request

 private:
  errors::Result<url::URL> registryBaseURL(const svchost::Hostname& host) const;
  void addRequestHeaders(http::Request& req, const url::URL& base) const;
};

// The error of every call of a client without a discovery client.
extern const errors::Error ErrNoServiceDiscovery;  // "component registry unavailable: service discovery was not set up"

// A client over services (may be null) with a retrying HTTP client of its
// own: 3 retries, waits of 1 s to 3 s, no logger, the request log hook.
std::shared_ptr<componentClient> NewComponentClient(std::shared_ptr<disco::Disco> services);

// ---- used by the client and by its tests; not for other callers ----

// The text up to and including the first "/v1/object/", then
// "__REDACTED__"; text without that segment unchanged.
std::string redactLorvaneObject(std::string_view u);

// The "meta"."pagination" of the first JSON value of stream (member names
// in any letter case); an empty record and the error when it does not
// decode.
errors::Result<Pagination> parsePaginationMeta(std::string_view stream);

// The source address named by an "x-zorvath-get" value: a value beginning
// "/", "./" or "../" is resolved against final, the URL that answered.
errors::Result<sourceaddrs::RemoteSource> parseLocation(const zvaddr::ComponentPackage& pkg,
                                                        const std::string& version, const std::string& value,
                                                        const url::URL& final);

}  // namespace components
