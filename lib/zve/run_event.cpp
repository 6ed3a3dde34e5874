/*
 * Turns the calls of the run event service into GET requests and decodes the answers. Each method
 * is one chain: the path, the identifier with the error a bad one gives, the query options, then
 * the record to decode into. The descriptions at the end tie record fields to wire keys, so a new
 * field in the header needs its entry there too.
 */
#include "lib/zve/run_event.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadRunEventID = errors::New("invalid value for run event ID");

class runEvents : public zve::RunEvents {
 public:
  explicit runEvents(const Client& c) : client(c) {}

  errors::Result<RunEventList> List(const context::Context& ctx, const std::string& runID,
                                    const RunEventListOptions* options) override {
    // The identifier here is a run's, so a bad one gives the run ID error and not kBadRunEventID.
    return op(client, ctx, "GET", "runs/%s/run-events").id(runID, kBadRunID).options(options).send<RunEventList>();
  }
  errors::Result<RunEvent> Read(const context::Context& ctx, const std::string& runEventID) override {
    // Null options add no query, and the ID check stays in one place.
    return ReadWithOptions(ctx, runEventID, nullptr);
  }
  errors::Result<RunEvent> ReadWithOptions(const context::Context& ctx, const std::string& runEventID,
                                           const RunEventReadOptions* options) override {
    return op(client, ctx, "GET", "run-events/%s").id(runEventID, kBadRunEventID).options(options).send<RunEvent>();
  }

  // Held by reference: the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::RunEvents> newRunEvents(const Client& c) { return std::make_unique<runEvents>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(RunEventIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(RunEvent, "zve.RunEvent", JSONAPI_FIELD(ID, .jsonapi = "primary,run-events"),
    JSONAPI_FIELD(Action, .jsonapi = "attr,action"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Actor, .jsonapi = "relation,actor"), JSONAPI_FIELD(Comment, .jsonapi = "relation,comment"));

JSONAPI_RECORD_OUT_OF_LINE(RunEventList, "zve.RunEventList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Several values share one key: actor and comment go out as "include=actor%2Ccomment".
JSONAPI_RECORD_OUT_OF_LINE(RunEventListOptions, "zve.RunEventListOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RunEventReadOptions, "zve.RunEventReadOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

}  // namespace zve
