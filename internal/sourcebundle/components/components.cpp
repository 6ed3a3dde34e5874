/*
 * Turns a component package into either its list of published versions or the source address of
 * one version, by asking the registry of the package's host. Both lookups take the same path:
 * registryBaseURL finds the service, joinSegments builds the request URL, addRequestHeaders adds
 * credentials, and the shared retrying client sends it. registryBaseURL must succeed first,
 * because it is the step that rejects a null services, which addRequestHeaders then uses
 * unchecked. The version list comes from JSON bodies read page by page, the location from a
 * response header alone.
 */
#include "internal/sourcebundle/components/components.h"

#include <chrono>

#include "platform/io/io.h"
#include "platform/slashpath/slashpath.h"
#include "platform/stdlog/stdlog.h"
#include "platform/text/format.h"

namespace components {

namespace {

using namespace std::chrono_literals;

// Counts the tries after the first one, so a request is sent at most 4 times.
constexpr int kRetryMax = 3;
constexpr auto kRetryWaitMin = 1s;
constexpr auto kRetryWaitMax = 3s;
constexpr int kDefaultPageSize = 50;
// A floor, not a default: a caller's record with size 0 gets pages of 10, while 50 applies only
// when no record is passed.
constexpr int kMinPageSize = 10;

// Closes a response body on every way out of the scope that holds it, early error returns
// included. A null response is accepted, since a failed request may have none.
struct closeBody {
  http::ResponsePtr resp;
  ~closeBody() {
    if (resp && resp->Body) (void)resp->Body->Close();  // read or given up on; nobody to tell
  }
};

// base with the segments appended, each escaped as one path segment, and
// the whole path cleaned.
url::URL joinSegments(const url::URL& base, std::initializer_list<std::string_view> segments) {
  // Works on the escaped form so that a slash inside a segment stays data: "a/b" becomes "a%2Fb".
  // With a base path of "/api/" and the segments acme, app and versions, the text is
  // "/api//acme/app/versions", and cleaning removes the doubled slash.
  std::string escaped = base.EscapedPath();
  for (std::string_view s : segments) escaped += "/" + url::PathEscape(s);
  url::URL out = base;
  // Nothing of the base URL's own query may reach the request; ForceQuery would otherwise leave a
  // bare "?" at the end.
  out.RawQuery.clear();
  out.ForceQuery = false;
  (void)out.SetPath(slashpath::Clean(escaped));  // made of escaped segments: always a valid path
  return out;
}

// Reads the version list and the next page out of one answer body.
struct versionsPage {
  std::vector<std::shared_ptr<ComponentVersion>> items;
  int nextPage = 0;
};

// The body is decoded twice, for the paging and for the items, and a failure of either rejects the
// whole page.
errors::Result<versionsPage> decodeVersionsPage(std::string_view body) {
  auto paging = parsePaginationMeta(body);
  if (!paging.ok()) return paging.error();
  auto items = jsonapi::UnmarshalManyPayload<ComponentVersion>(body);
  if (!items.ok()) return items.error();
  return versionsPage{std::move(*items), paging->NextPage};
}

// A bare name such as "app.tar.gz" does not count as relative and is parsed as a source address as
// it stands.
bool isRelativeReference(std::string_view v) {
  return v.starts_with("/") || v.starts_with("./") || v.starts_with("../");
}

}  // namespace

const errors::Error ErrNoServiceDiscovery =
    errors::New("component registry unavailable: service discovery was not set up");

std::string redactLorvaneObject(std::string_view u) {
  constexpr std::string_view marker = "/v1/object/";
  size_t at = u.find(marker);
  if (at == std::string_view::npos) return std::string(u);
  return std::string(u.substr(0, at + marker.size())) + "__REDACTED__";
}

errors::Result<Pagination> parsePaginationMeta(std::string_view stream) {
  auto p = zve::parsePagination(stream);
  if (!p.ok()) return p.error();
  return *p;
}

std::shared_ptr<componentClient> NewComponentClient(std::shared_ptr<disco::Disco> services) {
  auto c = std::make_shared<componentClient>();
  c->services = std::move(services);
  auto http = retryhttp::NewClient();
  // The client's own logging is off; the hook below writes the request line instead, after the URL
  // has passed through redactLorvaneObject.
  http->Logger = nullptr;
  http->RetryMax = kRetryMax;
  http->RetryWaitMin = kRetryWaitMin;
  http->RetryWaitMax = kRetryWaitMax;
  http->RequestLogHook = [](retryhttp::Logger*, const http::Request& req, int attempt) {
    stdlog::Printf("[DEBUG] Executing Component Registry HTTP request attempt=%d method=%s url=%s", attempt,
                   req.Method, redactLorvaneObject(req.URL.String()));
  };
  c->httpClient = std::move(http);
  return c;
}

// A success also tells the caller that services is not null. An unreachable host and a host that
// lacks this service give the same message, with the cause wrapped inside.
errors::Result<url::URL> componentClient::registryBaseURL(const svchost::Hostname& host) const {
  if (!services) return ErrNoServiceDiscovery;
  auto h = services->Discover(host);
  if (!h.ok()) return text::Errorf("service discovery failed for %s: %w", host.ForDisplay(), h.error());
  auto u = h->ServiceURL(kServiceID);
  if (!u.ok()) return text::Errorf("service discovery failed for %s: %w", host.ForDisplay(), u.error());
  return *u;
}

// Credentials are looked up for the host of the discovered base URL, which may differ from the
// package's host. A failed lookup is logged and the request goes out without them; a null result
// means there are none to add.
void componentClient::addRequestHeaders(http::Request& req, const url::URL& base) const {
  auto host = svchost::ForComparison(base.Host);
  errors::Result<auth::HostCredentialsPtr> creds = host.ok() ? services->CredentialsForHost(*host)
                                                             : errors::Result<auth::HostCredentialsPtr>(host.error());
  if (!creds.ok()) {
    stdlog::Printf("[ERROR] Problem finding credentials for hostname %q with error: %s", base.Host, creds.error());
    return;
  }
  if (*creds) (*creds)->PrepareRequest(req);
}

// opts is read and written. After success its PageNumber is 0, so passing the same record again
// starts at page 1; after a failed request it still holds the page that failed.
errors::Result<std::vector<std::shared_ptr<ComponentVersion>>> componentClient::ComponentVersions(
    const context::Context& ctx, const zvaddr::ComponentPackage& pkg, ComponentVersionListOptions* opts) {
  // 1. The paging, with its floors.
  ComponentVersionListOptions defaults{1, kDefaultPageSize};
  if (opts == nullptr) opts = &defaults;
  if (opts->PageNumber < 1) opts->PageNumber = 1;
  if (opts->PageSize < kMinPageSize) opts->PageSize = kMinPageSize;

  // 2. Where the list is.
  auto base = registryBaseURL(pkg.Host);
  if (!base.ok()) return base.error();
  // Built once for all pages; the loop replaces only its query.
  url::URL target = joinSegments(*base, {pkg.Namespace, pkg.Name, "versions"});

  // 3. Page by page.
  std::vector<std::shared_ptr<ComponentVersion>> all;
  // PageNumber is at least 1 on entry, so there is at least one request.
  while (opts->PageNumber != 0) {
    url::Values query;
    query.Set("page[number]", std::to_string(opts->PageNumber));
    query.Set("page[size]", std::to_string(opts->PageSize));
    target.RawQuery = query.Encode();
    auto req = retryhttp::NewRequestWithContext(ctx, "GET", target.String());
    if (!req.ok()) return req.error();
    addRequestHeaders(*req->Req, *base);

    retryhttp::Outcome out = httpClient->Do(*req);
    if (!out.Err.ok()) return out.Err;
    // Declared inside the loop, so each page's body is closed before the next page is requested.
    closeBody closer{out.Response};
    const http::Response& resp = *out.Response;
    if (resp.StatusCode == 404) return text::Errorf("component not found: %s", resp.Status);
    if (resp.StatusCode != 200) return text::Errorf("error looking up component versions: %s", resp.Status);

    auto body = io::ReadAll(*resp.Body);
    if (!body.ok()) return text::Errorf("error reading registry response: %w", body.error());
    auto page = decodeVersionsPage(*body);
    if (!page.ok()) return page.error();
    stdlog::Printf("[TRACE] ComponentVersions Request CurrentPage: %d, NextPage: %d, PageCount: %d", opts->PageNumber,
                   page->nextPage, int(page->items.size()));

    // A registry that names the same page or an earlier one, or sends an
    // empty page with a next one, would keep this loop going forever; the
    // list ends there.
    int next = page->nextPage;
    // Page numbers must grow, but may skip: after page 2, a next page of 4 is followed, while 2, 1
    // or a negative number ends the list. Ending it this way is no error, and the items of the
    // current page are still added below.
    if (next != 0 && (next <= opts->PageNumber || page->items.empty())) {
      stdlog::Printf("[WARN] Component registry named page %d after page %d of %s; the version list ends here", next,
                     opts->PageNumber, pkg.String());
      next = 0;
    }
    opts->PageNumber = next;
    all.insert(all.end(), page->items.begin(), page->items.end());
  }

  // 4. Done.
  stdlog::Printf("[DEBUG] Successfully Discovered RegistryComponentVersions (%d)", int(all.size()));
  return all;
}

errors::Result<sourceaddrs::RemoteSource> componentClient::ComponentLocation(const context::Context& ctx,
                                                                             const zvaddr::ComponentPackage& pkg,
                                                                             const std::string& version) {
  // 1. The request.
  auto base = registryBaseURL(pkg.Host);
  if (!base.ok()) return base.error();
  url::URL target = joinSegments(*base, {pkg.Namespace, pkg.Name, version, "download"});
  auto req = retryhttp::NewRequestWithContext(ctx, "GET", target.String());
  if (!req.ok()) return text::Errorf("invalid request: %w", req.error());
  addRequestHeaders(*req->Req, *base);

  // 2. The answer.
  const std::string host = pkg.Host.ForDisplay();
  retryhttp::Outcome out = httpClient->Do(*req);
  // Stands before the error check so that a response delivered together with an error is closed
  // too.
  closeBody closer{out.Response};
  if (!out.Err.ok()) return text::Errorf("registry %s returned error: %w", host, out.Err);
  const http::Response& resp = *out.Response;

  // 3. Its status and length.
  if (resp.StatusCode != 200 && resp.StatusCode != 204)
    return text::Errorf("registry %s returned unexpected status code: %s", host, resp.Status);
  // Only logged: the lookup goes on, because the answer is taken from a header.
  if (resp.ContentLength > kMaxLocationBodySize)
    stdlog::Printf("[DEBUG] Registry response content length exceeded %d with: %d", int(kMaxLocationBodySize),
                   resp.ContentLength);

  // 4. The location.
  const url::URL final = resp.Request ? resp.Request->URL : target;
  return parseLocation(pkg, version, resp.Header.Get("x-zorvath-get"), final);
}

errors::Result<sourceaddrs::RemoteSource> parseLocation(const zvaddr::ComponentPackage& pkg,
                                                        const std::string& version, const std::string& value,
                                                        const url::URL& final) {
  if (value.empty()) return text::Errorf("failed to get download URL for %s %s", pkg.String(), version);
  std::string location = value;
  if (isRelativeReference(value)) {
    auto ref = url::Parse(value);
    if (!ref.ok()) return text::Errorf("invalid relative URL for %s: %s", pkg.String(), ref.error());
    location = final.ResolveReference(*ref).String();
  }
  auto src = sourceaddrs::ParseRemoteSource(location);
  if (!src.ok()) return text::Errorf("invalid source address %q for %s: %s", location, pkg.String(), src.error());
  return *src;
}

}  // namespace components
