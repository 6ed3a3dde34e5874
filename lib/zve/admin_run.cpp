/*
 * Lists runs across the service for an administrator and cancels a single run by force. List
 * attaches checkRunList to its request, which tests the two dates and then each piece of the
 * comma-separated status filter, and yields the first error it meets. ForceCancel leaves building
 * its request to a shared helper, giving it the path, the run's identifier and the comment.
 */
#include "lib/zve/admin_run.h"

#include <algorithm>
#include <string_view>

#include "lib/zve/internal.h"
#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"
#include "platform/unicode/utf8.h"

namespace zve {

namespace {

// The statuses the run list filter takes.
const RunStatus* const kRunStatuses[] = {
    &RunApplied, &RunApplyQueued, &RunApplying, &RunCanceled, &RunConfirmed, &RunCostEstimated, &RunCostEstimating,
    &RunDiscarded, &RunErrored, &RunFetching, &RunFetchingCompleted, &RunPending, &RunPlanQueued, &RunPlanned,
    &RunPlannedAndFinished, &RunPlannedAndSaved, &RunPlanning, &RunPolicyChecked, &RunPolicyChecking,
    &RunPolicyOverride, &RunPolicySoftFailed, &RunPostApplyCompleted, &RunPostApplyRunning,
    &RunPostPlanAwaitingDecision, &RunPostPlanCompleted, &RunPostPlanRunning, &RunPreApplyCompleted,
    &RunPreApplyRunning, &RunPrePlanCompleted, &RunPrePlanRunning, &RunQueuing, &RunQueuingApply,
};

// The match is exact, including case, and an empty string counts as valid. The table holds
// addresses and the values are read at the call, so it does not depend on the order in which the
// status constants are initialized.
bool isRunStatus(std::string_view s) {
  return s.empty() || std::any_of(std::begin(kRunStatuses), std::end(kRunStatuses),
                                  [&](const RunStatus* st) { return st->value == s; });
}

// An empty value means the filter is not set and passes. Anything else must be a full RFC 3339
// time: a day without a time and zone is refused, and the error quotes the value and the field.
errors::Error checkRunListDate(const char* field, const std::string& value) {
  if (value.empty() || moment::ParseRFC3339(value).ok()) return nullptr;
  return text::Errorf("invalid date format for %s: '%s', must be in RFC3339 format", field, value);
}

errors::Error checkRunList(const AdminRunsListOptions& o) {
  if (auto err = checkRunListDate("CreatedBefore", o.CreatedBefore); !err.ok()) return err;
  if (auto err = checkRunListDate("CreatedAfter", o.CreatedAfter); !err.ok()) return err;
  if (o.RunStatus.empty()) return nullptr;
  // Trims only the ends of the list. In "a, b" the second piece keeps its leading space and so
  // fails the exact match.
  const std::string_view statuses = unicode::TrimSpace(o.RunStatus);
  // For "a,b" the first pass takes "a", with the comma at 1, and moves start to 2; the second
  // finds no comma, takes "b" up to the end and returns. After a trailing comma start equals the
  // length, which substr still accepts, giving an empty piece that passes.
  for (size_t start = 0;;) {
    const size_t comma = statuses.find(',', start);
    const std::string_view piece = statuses.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (!isRunStatus(piece)) return text::Errorf("invalid value \"%s\" for run status", piece);
    if (comma == std::string_view::npos) return nullptr;
    start = comma + 1;
  }
}

class adminRuns : public zve::AdminRuns {
 public:
  explicit adminRuns(const Client& c) : client(c) {}

  errors::Error ForceCancel(const context::Context& ctx, const std::string& runID,
                            const AdminRunForceCancelOptions& options) override {
    return detail::commentAction(client, ctx, "admin/runs/%s/actions/force-cancel", runID, kBadRunID,
                                 options.Comment);
  }
  errors::Result<AdminRunsList> List(const context::Context& ctx, const AdminRunsListOptions* options) override {
    // Null options skip the check, since checkRunList takes a reference and must not be given a
    // null one.
    return op(client, ctx, "GET", "admin/runs")
        .check([&] { return options != nullptr ? checkRunList(*options) : errors::Error(); })
        .options(options)
        .send<AdminRunsList>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AdminRuns> newAdminRuns(const Client& c) { return std::make_unique<adminRuns>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminRun, "zve.AdminRun", JSONAPI_FIELD(ID, .jsonapi = "primary,runs"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(HasChanges, .jsonapi = "attr,has-changes"), JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,workspace.organization"));

JSONAPI_RECORD_OUT_OF_LINE(AdminRunsList, "zve.AdminRunsList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(AdminRunIncludeOpt);

// The two dates bound the creation time: CreatedBefore is the upper end, sent as filter[to], and
// CreatedAfter the lower, sent as filter[from].
JSONAPI_RECORD_OUT_OF_LINE(AdminRunsListOptions, "zve.AdminRunsListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(RunStatus, .url = "filter[status],omitempty"),
    JSONAPI_FIELD(CreatedBefore, .url = "filter[to],omitempty"),
    JSONAPI_FIELD(CreatedAfter, .url = "filter[from],omitempty"), JSONAPI_FIELD(Query, .url = "q,omitempty"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminRunForceCancelOptions, "zve.AdminRunForceCancelOptions",
    JSONAPI_FIELD(Comment, .json = "comment,omitempty"));

}  // namespace zve
