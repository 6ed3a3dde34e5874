// Site administration of runs: every run of the service, listed across
// workspaces with status and date filters that are checked before sending,
// and cancelled by force.
//
// Example:
//   zve::AdminRunsListOptions o{.RunStatus = "applied,errored", .CreatedAfter = "2024-01-02T03:04:05Z"};
//   auto page = client->Admin.Runs->List(ctx, &o);
//   auto err = client->Admin.Runs->ForceCancel(ctx, "run-1", {.Comment = "stuck"});
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/admin_organization.h"
#include "lib/zve/admin_workspace.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/run.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "runs". Organization is the workspace's organization, which
// the answer names under the relation key "workspace.organization".
struct AdminRun {
  std::string ID = {};
  moment::Time CreatedAt = {};
  bool HasChanges = false;
  RunStatus Status = {};
  std::shared_ptr<RunStatusTimestamps> StatusTimestamps = {};
  std::shared_ptr<AdminWorkspace> Workspace = {};
  std::shared_ptr<AdminOrganization> Organization = {};
};
JSONAPI_DECLARE(AdminRun);

struct AdminRunsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminRun>> Items = {};
};
JSONAPI_DECLARE(AdminRunsList);

// A related resource to include in an answer, passed through as given.
struct AdminRunIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AdminRunIncludeOpt);

// RunStatus: run statuses separated by ","; CreatedBefore and CreatedAfter:
// RFC 3339 date-times. List checks them and sends every field as given,
// each left out when empty.
struct AdminRunsListOptions : zve::ListOptions {
  std::string RunStatus = {};
  std::string CreatedBefore = {};
  std::string CreatedAfter = {};
  std::string Query = {};
  std::vector<AdminRunIncludeOpt> Include = {};
};
JSONAPI_DECLARE(AdminRunsListOptions);

// Sent as the plain JSON object {"comment": text}, the key left out without
// a comment.
struct AdminRunForceCancelOptions {
  std::optional<std::string> Comment = {};
};
JSONAPI_DECLARE(AdminRunForceCancelOptions);

class AdminRuns {
 public:
  virtual ~AdminRuns() = default;
  // Failure before sending: "invalid value for run ID". The answer is not read.
  virtual errors::Error ForceCancel(const context::Context& ctx, const std::string& runID,
                                    const AdminRunForceCancelOptions& options) = 0;
  // options may be null: then nothing is checked. Failures before sending,
  // in this order: "invalid date format for CreatedBefore: '%s', must be in
  // RFC3339 format", the same for CreatedAfter, and "invalid value \"%s\"
  // for run status" with the first status that is none of the run statuses
  // (the text is trimmed at both ends and split at every ","; the pieces
  // are compared untrimmed, and an empty one passes).
  virtual errors::Result<AdminRunsList> List(const context::Context& ctx, const AdminRunsListOptions* options) = 0;
};

std::unique_ptr<zve::AdminRuns> newAdminRuns(const Client& c);

}  // namespace zve
