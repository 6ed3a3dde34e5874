/*
 * Fetches an organization's audit events with a hand-built request and describes the records to
 * the codec. List forms the URL and query, sets the headers, waits for the client's rate limiter,
 * sends, checks the status and only then decodes the body. It shares the client's base URL, token,
 * limiter and HTTP client with the other services, but not its configured headers.
 */
#include "lib/zve/audit_trail.h"

#include "lib/zve/internal.h"
#include "lib/zve/jsonapi/plain.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

class auditTrails : public zve::AuditTrails {
 public:
  explicit auditTrails(const Client& c) : client(c) {}

  // Builds its own request: this endpoint takes none of the client's
  // headers and answers in plain JSON.
  errors::Result<AuditTrailList> List(const context::Context& ctx, const AuditTrailListOptions* options) override {
    // The leading slash makes ResolveReference replace the whole path of the base URL. A base path
    // of "/prefix/api/v2/" therefore still gives "/api/v2/organization/audit-trail" on the same
    // host.
    auto ref = url::Parse("/api/v2/organization/audit-trail");
    if (!ref.ok()) return ref.error();
    url::URL u = client.BaseURL().ResolveReference(*ref);

    if (options != nullptr) {
      auto query = jsonapi::QueryValues(options);
      if (!query.ok()) return query.error();
      // The first encoding skips ListOptions, whose url tag is "-", so the page keys are encoded
      // apart and merged in. A key present in both would take the page's value.
      if (options->ListOptions != nullptr) {
        auto page = jsonapi::QueryValues(options->ListOptions.get());
        if (!page.ok()) return page.error();
        for (const auto& [k, vs] : page->Map()) query->Map()[k] = vs;
      }
      u.RawQuery = encodeQueryParams(&*query);
    }

    auto req = retryhttp::NewRequestWithContext({}, "GET", u.String(), retryhttp::RawBody());
    if (!req.ok()) return req.error();
    req->Header().Set("User-Agent", "go-zve");
    req->Header().Set("Authorization", "Bearer " + client.token());
    req->Header().Set("Content-Type", "application/json");

    // Waits before sending, so a context that ends or has too near a deadline costs no request.
    if (errors::Error err = client.limiter()->Wait(ctx); !err.ok()) return err;

    retryhttp::Request attempt = req->WithContext(ctx);
    retryhttp::Outcome out = client.http()->Do(attempt);
    if (!out.Err.ok()) {
      if (out.Response && out.Response->Body) (void)out.Response->Body->Close();  // the error is the answer
      // A cancelled or expired context is reported as its own error, ahead of whatever the
      // transport made of it.
      if (!ctx.Err().ok()) return ctx.Err();
      return out.Err;
    }
    // Looks after the body from here on, so the early returns below need no Close of their own.
    detail::bodyCloser closer{out.Response};
    // Must precede decoding: an error document would otherwise be read as a list.
    if (errors::Error err = checkResponseCode(*out.Response); !err.ok()) return err;
    auto body = io::ReadAll(*out.Response->Body);
    if (!body.ok()) return body.error();
    AuditTrailList list;
    if (errors::Error err = jsonapi::DecodeJSON(*body, &list); !err.ok()) return err;
    return list;
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AuditTrails> newAuditTrails(const Client& c) { return std::make_unique<auditTrails>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// These records carry json tags, not jsonapi ones, because the answer is plain JSON without the
// resource envelope.
JSONAPI_RECORD_OUT_OF_LINE(AuditTrailPagination, "zve.AuditTrailPagination", JSONAPI_FIELD(CurrentPage, .json = "current_page"),
    JSONAPI_FIELD(PreviousPage, .json = "prev_page"), JSONAPI_FIELD(NextPage, .json = "next_page"),
    JSONAPI_FIELD(TotalPages, .json = "total_pages"), JSONAPI_FIELD(TotalCount, .json = "total_count"));

JSONAPI_RECORD_OUT_OF_LINE(AuditTrailAuth, "zve.AuditTrailAuth", JSONAPI_FIELD(AccessorID, .json = "accessor_id"),
    JSONAPI_FIELD(Description, .json = "description"), JSONAPI_FIELD(Type, .json = "type"),
    JSONAPI_FIELD(ImpersonatorID, .json = "impersonator_id"),
    JSONAPI_FIELD(OrganizationID, .json = "organization_id"));

JSONAPI_RECORD_OUT_OF_LINE(AuditTrailRequest, "zve.AuditTrailRequest", JSONAPI_FIELD(ID, .json = "id"));

JSONAPI_RECORD_OUT_OF_LINE(AuditTrailResource, "zve.AuditTrailResource", JSONAPI_FIELD(ID, .json = "id"),
    JSONAPI_FIELD(Type, .json = "type"), JSONAPI_FIELD(Action, .json = "action"),
    JSONAPI_FIELD(Meta, .json = "meta"));

JSONAPI_RECORD_OUT_OF_LINE(AuditTrail, "zve.AuditTrail", JSONAPI_FIELD(ID, .json = "id"), JSONAPI_FIELD(Version, .json = "version"),
    JSONAPI_FIELD(Type, .json = "type"), JSONAPI_FIELD(Timestamp, .json = "timestamp"),
    JSONAPI_FIELD(Auth, .json = "auth"), JSONAPI_FIELD(Request, .json = "request"),
    JSONAPI_FIELD(Resource, .json = "resource"));

JSONAPI_RECORD_OUT_OF_LINE(AuditTrailList, "zve.AuditTrailList", JSONAPI_FIELD(AuditTrailPagination, .json = "pagination"),
    JSONAPI_FIELD(Items, .json = "data"));

// With omitempty a zero Since sends no key at all. The "-" keeps ListOptions out of the query
// under its own name; List adds its keys separately.
JSONAPI_RECORD_OUT_OF_LINE(AuditTrailListOptions, "zve.AuditTrailListOptions", JSONAPI_FIELD(Since, .url = "since,omitempty"),
    JSONAPI_FIELD(ListOptions, .url = "-"));

}  // namespace zve
