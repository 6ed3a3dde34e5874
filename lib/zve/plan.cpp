/*
 * Turns plan operations into GET requests built by op, which puts the checked ID into the path and
 * gives back a decoded Plan or the raw bytes. Logs has no request of its own: it hands the shared
 * log streamer a function that calls Read, so the first read and the later re-reads take the same
 * path and the same ID check. The record descriptions at the end tie the structs of plan.h to
 * their JSON:API names.
 */
#include "lib/zve/plan.h"

#include "lib/zve/hyok_encrypted_data_key.h"
#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/plan_export.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadPlanID = errors::New("invalid value for plan ID");

class plans : public zve::Plans {
 public:
  explicit plans(const Client& c) : client(c) {}

  errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx, const std::string& planID) override {
    // Re-reads go through this function after Logs has returned, and it holds only this. The
    // service object, and the client it refers to, must therefore outlive the reader.
    auto read = [this](const context::Context& at, const std::string& id) { return Read(at, id); };
    return detail::logStreamOf(client, ctx, "plan", planID, read,
                               {PlanCanceled, PlanErrored, PlanFinished, PlanUnreachable});
  }
  errors::Result<Plan> Read(const context::Context& ctx, const std::string& planID) override {
    return op(client, ctx, "GET", "plans/%s").id(planID, kBadPlanID).send<Plan>();
  }
  errors::Result<std::string> ReadJSONOutput(const context::Context& ctx, const std::string& planID) override {
    return op(client, ctx, "GET", "plans/%s/json-output").id(planID, kBadPlanID).sendBytes();
  }

  // Borrowed, not owned: the client must outlive this object.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Plans> newPlans(const Client& c) { return std::make_unique<plans>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(PlanStatus);

JSONAPI_RECORD_OUT_OF_LINE(PlanStatusTimestamps, "zve.PlanStatusTimestamps",
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,rfc3339"),
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(FinishedAt, .jsonapi = "attr,finished-at,rfc3339"),
    JSONAPI_FIELD(ForceCanceledAt, .jsonapi = "attr,force-canceled-at,rfc3339"),
    JSONAPI_FIELD(QueuedAt, .jsonapi = "attr,queued-at,rfc3339"),
    JSONAPI_FIELD(StartedAt, .jsonapi = "attr,started-at,rfc3339"));

// plan.h only forward declares the types behind Exports and HYOKEncryptedDataKey, so this
// description stands here, where the includes above have made both complete.
JSONAPI_RECORD_OUT_OF_LINE(Plan, "zve.Plan", JSONAPI_FIELD(ID, .jsonapi = "primary,plans"),
    JSONAPI_FIELD(HasChanges, .jsonapi = "attr,has-changes"),
    JSONAPI_FIELD(GeneratedConfiguration, .jsonapi = "attr,generated-configuration"),
    JSONAPI_FIELD(LogReadURL, .jsonapi = "attr,log-read-url"),
    JSONAPI_FIELD(ResourceAdditions, .jsonapi = "attr,resource-additions"),
    JSONAPI_FIELD(ResourceChanges, .jsonapi = "attr,resource-changes"),
    JSONAPI_FIELD(ResourceDestructions, .jsonapi = "attr,resource-destructions"),
    JSONAPI_FIELD(ResourceImports, .jsonapi = "attr,resource-imports"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(Exports, .jsonapi = "relation,exports"),
    JSONAPI_FIELD(HYOKEncryptedDataKey, .jsonapi = "relation,hyok-encrypted-data-key"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

}  // namespace zve
