/*
 * Implements the PolicyChecks service and the polling helper behind its Logs. List, Override and
 * Read are single requests built with op. Logs hands outputWhenReady a callback that reads the
 * check's status; the helper calls it until the status is no longer a waiting one, sleeping on the
 * client's clock in between, and then fetches the output. The helper lives in detail, outside the
 * unnamed namespace, and takes the path, the waiting statuses and the interval as arguments, so
 * nothing in it is tied to policy checks.
 */
#include "lib/zve/policy_check.h"
#include "lib/zve/check_errors.h"
#include "lib/zve/run.h"
#include "lib/zve/workspace.h"

#include <chrono>

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

using namespace std::chrono_literals;

const errors::Error kBadPolicyCheckID = errors::New("invalid value for policy check ID");

class policyChecks : public zve::PolicyChecks {
 public:
  explicit policyChecks(const Client& c) : client(c) {}

  errors::Result<PolicyCheckList> List(const context::Context& ctx, const std::string& runID,
                                       const PolicyCheckListOptions* options) override {
    return op(client, ctx, "GET", "runs/%s/policy-checks").id(runID, kBadRunID).options(options).send<PolicyCheckList>();
  }
  errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx,
                                                   const std::string& policyCheckID) override {
    // Going through Read also tests the ID: a bad one fails on the first status call, before a
    // request is sent, and the helper itself has no error of its own for it. Capturing by
    // reference works because the helper calls status only while Logs is still running.
    auto status = [&]() -> errors::Result<std::string> {
      auto pc = Read(ctx, policyCheckID);
      if (!pc.ok()) return pc.error();
      return pc->Status.value;
    };
    // Only these two statuses wait. Any other, one unknown to this client included, leads straight
    // to the output request.
    return detail::outputWhenReady(client, ctx, status, {"queued", "pending"}, 500ms, "policy-checks/%s/output",
                                   policyCheckID);
  }
  errors::Result<PolicyCheck> Override(const context::Context& ctx, const std::string& policyCheckID) override {
    return op(client, ctx, "POST", "policy-checks/%s/actions/override")
        .id(policyCheckID, kBadPolicyCheckID)
        .send<PolicyCheck>();
  }
  errors::Result<PolicyCheck> Read(const context::Context& ctx, const std::string& policyCheckID) override {
    return op(client, ctx, "GET", "policy-checks/%s").id(policyCheckID, kBadPolicyCheckID).send<PolicyCheck>();
  }

  const Client& client;
};

}  // namespace

namespace detail {

// Polls status, then GETs outputPath with id filled in. Statuses "queued", "pending", "passed"
// with 500 ms give three status calls, two sleeps (1 s in all) and one output request. A failed
// status call ends the wait at once with its error.
errors::Result<std::shared_ptr<io::Reader>> outputWhenReady(const Client& c, const context::Context& ctx,
                                                            const std::function<errors::Result<std::string>()>& status,
                                                            std::initializer_list<std::string_view> waiting,
                                                            timing::Duration interval, std::string_view outputPath,
                                                            const std::string& id) {
  // The loop has no limit of its own: it ends by a ready status, a failed status call or a failed
  // sleep.
  for (;;) {
    auto s = status();
    if (!s.ok()) return s.error();
    bool ready = true;
    // One match with a waiting status makes ready false for good, and an empty list means ready at
    // the first look.
    for (std::string_view w : waiting) ready = ready && *s != w;
    if (ready) break;
    // The sleep takes ctx, so a cancelled caller gets the context's error here instead of waiting
    // out the interval.
    if (auto err = c.clock().Sleep(ctx, interval); !err.ok()) return err;
  }
  auto bytes = op(c, ctx, "GET", outputPath).segment(id).sendBytes();
  if (!bytes.ok()) return bytes.error();
  // The bytes are moved into the reader, which therefore does not depend on this call's locals.
  // The conversion to the io::Reader pointer is spelled out to match the Result's type.
  return std::shared_ptr<io::Reader>(std::make_shared<retryhttp::BytesReader>(std::move(*bytes)));
}

}  // namespace detail

std::unique_ptr<zve::PolicyChecks> newPolicyChecks(const Client& c) { return std::make_unique<policyChecks>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(PolicyStatus);

JSONAPI_TEXT_OUT_OF_LINE(PolicyScope);

JSONAPI_TEXT_OUT_OF_LINE(PolicyCheckIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(PolicyActions, "zve.PolicyActions", JSONAPI_FIELD(IsOverridable, .jsonapi = "attr,is-overridable"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyPermissions, "zve.PolicyPermissions",
    JSONAPI_FIELD(CanOverride, .jsonapi = "attr,can-override"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyResult, "zve.PolicyResult",
    JSONAPI_FIELD(AdvisoryFailed, .jsonapi = "attr,advisory-failed"),
    JSONAPI_FIELD(Duration, .jsonapi = "attr,duration"),
    JSONAPI_FIELD(HardFailed, .jsonapi = "attr,hard-failed"),
    JSONAPI_FIELD(Passed, .jsonapi = "attr,passed"),
    JSONAPI_FIELD(Result, .jsonapi = "attr,result"),
    JSONAPI_FIELD(SoftFailed, .jsonapi = "attr,soft-failed"),
    JSONAPI_FIELD(TotalFailed, .jsonapi = "attr,total-failed"),
    JSONAPI_FIELD(Pellix, .jsonapi = "attr,pellix"));

// The times are read as rfc3339, offset included; one that is not sent stays the zero time.
JSONAPI_RECORD_OUT_OF_LINE(PolicyStatusTimestamps, "zve.PolicyStatusTimestamps",
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(HardFailedAt, .jsonapi = "attr,hard-failed-at,rfc3339"),
    JSONAPI_FIELD(PassedAt, .jsonapi = "attr,passed-at,rfc3339"),
    JSONAPI_FIELD(QueuedAt, .jsonapi = "attr,queued-at,rfc3339"),
    JSONAPI_FIELD(SoftFailedAt, .jsonapi = "attr,soft-failed-at,rfc3339"));

// Actions, Permissions, Result and StatusTimestamps are nested records behind pointers, so a part
// that is not sent stays null and differs from one sent with false or zero values. Run is only
// declared in this service's header; run.h, included above, defines it.
JSONAPI_RECORD_OUT_OF_LINE(PolicyCheck, "zve.PolicyCheck", JSONAPI_FIELD(ID, .jsonapi = "primary,policy-checks"),
    JSONAPI_FIELD(Actions, .jsonapi = "attr,actions"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(Result, .jsonapi = "attr,result"),
    JSONAPI_FIELD(Scope, .jsonapi = "attr,scope"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(Run, .jsonapi = "relation,run"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyCheckList, "zve.PolicyCheckList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(PolicyCheckListOptions, "zve.PolicyCheckListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

}  // namespace zve
