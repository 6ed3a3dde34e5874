// Query runs of a workspace (resource type "queries"): the query run
// record, its list, the options and document of the QueryRuns service, and
// the service, which queues, lists, reads, streams the log of and cancels
// query runs.
//
// Example:
//   zve::QueryRunCreateOptions o{.Source = zve::QueryRunSource("api"), .Workspace = ws};
//   auto q = client->QueryRuns->Create(ctx, o);
//   if (!q.ok()) return q.error();
//   auto logs = client->QueryRuns->Logs(ctx, q->ID);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/configversions.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/run.h"
#include "lib/zve/user.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// The status of a query run. The client tests the three that end a log
// stream; every other value is kept as it comes.
struct QueryRunStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(QueryRunStatus);

inline const QueryRunStatus QueryRunCanceled{"canceled"};
inline const QueryRunStatus QueryRunErrored{"errored"};
inline const QueryRunStatus QueryRunFinished{"finished"};

// Where a query run came from, as the service names it.
struct QueryRunSource : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(QueryRunSource);

// A related resource to include in an answer, passed through as given.
struct QueryRunIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(QueryRunIncludeOpt);

// When the query run reached each status, with the offset the service gave.
struct QueryRunStatusTimestamps {
  moment::Time CanceledAt = {};
  moment::Time ErroredAt = {};
  moment::Time ForceCanceledAt = {};
  moment::Time QueuingAt = {};
  moment::Time FinishedAt = {};
  moment::Time RunningAt = {};
};
JSONAPI_DECLARE(QueryRunStatusTimestamps);

// Resource type "queries".
struct QueryRun {
  std::string ID = {};
  moment::Time CreatedAt = {};
  QueryRunSource Source = {};
  QueryRunStatus Status = {};
  std::shared_ptr<QueryRunStatusTimestamps> StatusTimestamps = {};
  std::string ZorvathVersion = {};
  std::vector<RunVariableAttr> Variables = {};
  bool GenerateConfigOut = false;
  std::string LogReadURL = {};
  std::shared_ptr<zve::ConfigurationVersion> ConfigurationVersion = {};
  std::shared_ptr<User> CreatedBy = {};
  std::shared_ptr<User> CanceledBy = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(QueryRun);

struct QueryRunList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<QueryRun>> Items = {};
};
JSONAPI_DECLARE(QueryRunList);

struct QueryRunListOptions : zve::ListOptions {
  std::vector<QueryRunIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(QueryRunListOptions);

struct QueryRunReadOptions {
  std::vector<QueryRunIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(QueryRunReadOptions);

// Workspace is required. Source and the configuration version are always
// sent (the version as null when absent); the rest is left out when absent.
struct QueryRunCreateOptions {
  std::string Type = {};
  std::optional<std::string> ZorvathVersion = {};
  QueryRunSource Source = {};
  std::shared_ptr<zve::ConfigurationVersion> ConfigurationVersion = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
  std::optional<std::vector<RunVariable>> Variables = {};
  std::optional<bool> GenerateConfigOut = {};
};
JSONAPI_DECLARE(QueryRunCreateOptions);

// Cancel, ForceCancel, Read and ReadWithOptions only require a query run ID
// that is not empty ("invalid value for query run id"), which then goes
// into the path escaped as one segment whatever it holds; Logs requires a
// full identifier. List only requires a workspace ID that is not empty
// ("invalid value for workspace ID").
class QueryRuns {
 public:
  virtual ~QueryRuns() = default;
  // Sent without a body.
  virtual errors::Error Cancel(const context::Context& ctx, const std::string& queryRunID) = 0;
  // Failure before sending: "workspace is required".
  virtual errors::Result<QueryRun> Create(const context::Context& ctx, QueryRunCreateOptions options) = 0;
  // Sent without a body.
  virtual errors::Error ForceCancel(const context::Context& ctx, const std::string& queryRunID) = 0;
  // options may be null.
  virtual errors::Result<QueryRunList> List(const context::Context& ctx, const std::string& workspaceID,
                                            const QueryRunListOptions* options) = 0;
  // Reads the query run once and hands back a reader of its log, of which
  // nothing is fetched before the first Read; the stream ends once the
  // query run, read again by the ID of the first answer, is canceled,
  // errored or finished. Failures: "invalid value for query run id" (an ID
  // with "/" or white space included); the read's; "query %s does not have
  // a log URL" (the ID given); "invalid log URL: %w".
  virtual errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx,
                                                           const std::string& queryRunID) = 0;
  // Sends no query.
  virtual errors::Result<QueryRun> Read(const context::Context& ctx, const std::string& queryRunID) = 0;
  // options may be null.
  virtual errors::Result<QueryRun> ReadWithOptions(const context::Context& ctx, const std::string& queryRunID,
                                                   const QueryRunReadOptions* options) = 0;
};

std::unique_ptr<zve::QueryRuns> newQueryRuns(const Client& c);

}  // namespace zve
