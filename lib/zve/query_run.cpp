/*
 * Implements the QueryRuns service by building each request as a chain on op: a method and path
 * template, the checks, the path segments, the options, and a send that decodes the answer. Cancel
 * and ForceCancel share action, Read goes through ReadWithOptions, and Logs uses Read to follow
 * the state of the run. The tables at the end give the codec the wire name of each record field,
 * for JSON:API documents as well as for URL queries.
 */
#include "lib/zve/query_run.h"
#include "lib/zve/check_errors.h"

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadQueryRunID = errors::New("invalid value for query run id");

class queryRuns : public zve::QueryRuns {
 public:
  explicit queryRuns(const Client& c) : client(c) {}

  errors::Error Cancel(const context::Context& ctx, const std::string& queryRunID) override {
    return action(ctx, queryRunID, "cancel");
  }
  errors::Result<QueryRun> Create(const context::Context& ctx, QueryRunCreateOptions options) override {
    // The workspace travels in the body as a relation and not in the path, so no path check would
    // notice a null one. The chain holds a pointer to the by-value parameter, which lives until
    // send has returned.
    return op(client, ctx, "POST", "queries")
        .check([&]() -> errors::Error { return options.Workspace == nullptr ? kWorkspaceRequired : nullptr; })
        .options(&options)
        .send<QueryRun>();
  }
  errors::Error ForceCancel(const context::Context& ctx, const std::string& queryRunID) override {
    return action(ctx, queryRunID, "force-cancel");
  }
  errors::Result<QueryRunList> List(const context::Context& ctx, const std::string& workspaceID,
                                    const QueryRunListOptions* options) override {
    // required refuses an empty ID, and segment then fills the "%s". With "ws-1" the path is
    // "workspaces/ws-1/queries".
    return op(client, ctx, "GET", "workspaces/%s/queries")
        .required(workspaceID, kBadWorkspaceID)
        .segment(workspaceID)
        .options(options)
        .send<QueryRunList>();
  }
  errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx, const std::string& queryRunID) override {
    // Stricter than Read, which would escape an ID such as "a/b" and send it. Here it is refused
    // before any request.
    if (!validStringID(queryRunID)) return kBadQueryRunID;
    // The stream calls this again after Logs has returned, to learn whether the run has ended. It
    // captures this, so the service and its client must outlive the reader.
    auto read = [this](const context::Context& at, const std::string& id) { return Read(at, id); };
    // These are the statuses that end the stream. A final status missing from the list would not
    // be recognized as the end of the log.
    return detail::logStreamOf(client, ctx, "query", queryRunID, read,
                               {QueryRunCanceled, QueryRunErrored, QueryRunFinished});
  }
  errors::Result<QueryRun> Read(const context::Context& ctx, const std::string& queryRunID) override {
    // Its empty Include is dropped by omitempty, which leaves the URL without a query.
    const QueryRunReadOptions none;
    return ReadWithOptions(ctx, queryRunID, &none);
  }
  errors::Result<QueryRun> ReadWithOptions(const context::Context& ctx, const std::string& queryRunID,
                                           const QueryRunReadOptions* options) override {
    return op(client, ctx, "GET", "queries/%s")
        .required(queryRunID, kBadQueryRunID)
        .segment(queryRunID)
        .options(options)
        .send<QueryRun>();
  }

  // POST "queries/%s/actions/<name>" without a body.
  errors::Error action(const context::Context& ctx, const std::string& queryRunID, std::string_view name) {
    // The segments fill the template in call order, first the ID and then the name: cancelling
    // "q-1" posts to "queries/q-1/actions/cancel". send without a type returns only the error.
    return op(client, ctx, "POST", "queries/%s/actions/%s")
        .required(queryRunID, kBadQueryRunID)
        .segment(queryRunID)
        .segment(name)
        .send();
  }

  // Borrowed, not owned: the client must outlive this object.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::QueryRuns> newQueryRuns(const Client& c) { return std::make_unique<queryRuns>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(QueryRunStatus);

JSONAPI_TEXT_OUT_OF_LINE(QueryRunSource);

JSONAPI_TEXT_OUT_OF_LINE(QueryRunIncludeOpt);

// These times are read as RFC 3339, unlike the CreatedAt of the query run itself, which is tagged
// iso8601.
JSONAPI_RECORD_OUT_OF_LINE(QueryRunStatusTimestamps, "zve.QueryRunStatusTimestamps",
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,rfc3339"),
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(ForceCanceledAt, .jsonapi = "attr,force-canceled-at,rfc3339"),
    JSONAPI_FIELD(QueuingAt, .jsonapi = "attr,queuing-at,rfc3339"),
    JSONAPI_FIELD(FinishedAt, .jsonapi = "attr,finished-at,rfc3339"),
    JSONAPI_FIELD(RunningAt, .jsonapi = "attr,running-at,rfc3339"));

JSONAPI_RECORD_OUT_OF_LINE(QueryRun, "zve.QueryRun", JSONAPI_FIELD(ID, .jsonapi = "primary,queries"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables"),
    JSONAPI_FIELD(GenerateConfigOut, .jsonapi = "attr,generate-config-out"),
    JSONAPI_FIELD(LogReadURL, .jsonapi = "attr,log-read-url"),
    JSONAPI_FIELD(ConfigurationVersion, .jsonapi = "relation,configuration-version"),
    JSONAPI_FIELD(CreatedBy, .jsonapi = "relation,created-by"),
    JSONAPI_FIELD(CanceledBy, .jsonapi = "relation,canceled-by"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"));

JSONAPI_RECORD_OUT_OF_LINE(QueryRunList, "zve.QueryRunList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The url tag puts Include into the query string instead of a document, and the base entry adds
// the paging fields of ListOptions.
JSONAPI_RECORD_OUT_OF_LINE(QueryRunListOptions, "zve.QueryRunListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(QueryRunReadOptions, "zve.QueryRunReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// The primary tag supplies the resource type "queries", so callers can leave Type empty. Source
// and the two relations have no omitempty; adding it would drop an empty value from the document
// instead of sending it.
JSONAPI_RECORD_OUT_OF_LINE(QueryRunCreateOptions, "zve.QueryRunCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,queries"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version,omitempty"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"),
    JSONAPI_FIELD(ConfigurationVersion, .jsonapi = "relation,configuration-version"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"),
    JSONAPI_FIELD(Variables, .jsonapi = "attr,variables,omitempty"),
    JSONAPI_FIELD(GenerateConfigOut, .jsonapi = "attr,generate-config-out,omitempty"));

}  // namespace zve
