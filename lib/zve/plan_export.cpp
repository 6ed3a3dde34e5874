/*
 * Builds the requests for plan exports through op: three of them address an export by its checked
 * ID, while Create posts a document made from its options. Create's own check runs before anything
 * is sent, so a missing field costs no request. The record descriptions at the end set the
 * JSON:API names used for the posted options and for the decoded answer.
 */
#include "lib/zve/plan_export.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadPlanExportID = errors::New("invalid value for plan export ID");
const errors::Error kPlanRequired = errors::New("plan is required");
const errors::Error kDataTypeRequired = errors::New("data type is required");

class planExports : public zve::PlanExports {
 public:
  explicit planExports(const Client& c) : client(c) {}

  // The options come by value, so whatever happens to them while the request is built leaves the
  // caller's struct unchanged.
  errors::Result<PlanExport> Create(const context::Context& ctx, PlanExportCreateOptions options) override {
    return op(client, ctx, "POST", "plan-exports")
        .check([&]() -> errors::Error {
          // The plan is tested first, so options with neither field set report "plan is required"
          // and not the data type.
          if (options.Plan == nullptr) return kPlanRequired;
          if (!options.DataType.has_value()) return kDataTypeRequired;
          return nullptr;
        })
        .options(&options)
        .send<PlanExport>();
  }
  // The plain send() decodes no record, so the result is just an error, null on success.
  errors::Error Delete(const context::Context& ctx, const std::string& planExportID) override {
    return op(client, ctx, "DELETE", "plan-exports/%s").id(planExportID, kBadPlanExportID).send();
  }
  errors::Result<std::string> Download(const context::Context& ctx, const std::string& planExportID) override {
    return op(client, ctx, "GET", "plan-exports/%s/download").id(planExportID, kBadPlanExportID).sendBytes();
  }
  errors::Result<PlanExport> Read(const context::Context& ctx, const std::string& planExportID) override {
    return op(client, ctx, "GET", "plan-exports/%s").id(planExportID, kBadPlanExportID).send<PlanExport>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::PlanExports> newPlanExports(const Client& c) { return std::make_unique<planExports>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(PlanExportDataType);

JSONAPI_TEXT_OUT_OF_LINE(PlanExportStatus);

JSONAPI_RECORD_OUT_OF_LINE(PlanExportStatusTimestamps, "zve.PlanExportStatusTimestamps",
    JSONAPI_FIELD(CanceledAt, .jsonapi = "attr,canceled-at,rfc3339"),
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"),
    JSONAPI_FIELD(ExpiredAt, .jsonapi = "attr,expired-at,rfc3339"),
    JSONAPI_FIELD(FinishedAt, .jsonapi = "attr,finished-at,rfc3339"),
    JSONAPI_FIELD(QueuedAt, .jsonapi = "attr,queued-at,rfc3339"));

JSONAPI_RECORD_OUT_OF_LINE(PlanExport, "zve.PlanExport", JSONAPI_FIELD(ID, .jsonapi = "primary,plan-exports"),
    JSONAPI_FIELD(DataType, .jsonapi = "attr,data-type"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"));

// The type "plan-exports" comes from the tag, so a caller leaves Type empty. Plan goes out as a
// relation: the posted document names its type and ID and none of its attributes.
JSONAPI_RECORD_OUT_OF_LINE(PlanExportCreateOptions, "zve.PlanExportCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,plan-exports"),
    JSONAPI_FIELD(Plan, .jsonapi = "relation,plan"),
    JSONAPI_FIELD(DataType, .jsonapi = "attr,data-type"));

}  // namespace zve
