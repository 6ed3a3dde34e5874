// Exports of a plan's data: the export record and the PlanExports
// service, which creates, reads, downloads and deletes an export.
//
// Example:
//   zve::PlanExportCreateOptions o{.Plan = plan, .DataType = zve::PlanExportDataType("bundle")};
//   auto pe = client->PlanExports->Create(ctx, o);
//   if (!pe.ok()) return pe.error();
//   auto bytes = client->PlanExports->Download(ctx, pe->ID);   // the archive as it came
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/plan.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// What an export holds, as the service names it.
struct PlanExportDataType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PlanExportDataType);

struct PlanExportStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PlanExportStatus);

// When the export reached each status, with the offset the service gave.
struct PlanExportStatusTimestamps {
  moment::Time CanceledAt = {};
  moment::Time ErroredAt = {};
  moment::Time ExpiredAt = {};
  moment::Time FinishedAt = {};
  moment::Time QueuedAt = {};
};
JSONAPI_DECLARE(PlanExportStatusTimestamps);

// Resource type "plan-exports".
struct PlanExport {
  std::string ID = {};
  PlanExportDataType DataType = {};
  PlanExportStatus Status = {};
  std::shared_ptr<PlanExportStatusTimestamps> StatusTimestamps = {};
};
JSONAPI_DECLARE(PlanExport);

// Both fields are required; only the plan's ID is sent.
struct PlanExportCreateOptions {
  std::string Type = {};
  std::shared_ptr<zve::Plan> Plan = {};
  std::optional<PlanExportDataType> DataType = {};
};
JSONAPI_DECLARE(PlanExportCreateOptions);

// An export is addressed by its ID ("invalid value for plan export ID").
class PlanExports {
 public:
  virtual ~PlanExports() = default;
  // Failures before sending: "plan is required"; "data type is required".
  virtual errors::Result<PlanExport> Create(const context::Context& ctx, PlanExportCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& planExportID) = 0;
  // The answer's body exactly as it came.
  virtual errors::Result<std::string> Download(const context::Context& ctx, const std::string& planExportID) = 0;
  virtual errors::Result<PlanExport> Read(const context::Context& ctx, const std::string& planExportID) = 0;
};

std::unique_ptr<zve::PlanExports> newPlanExports(const Client& c);

}  // namespace zve
