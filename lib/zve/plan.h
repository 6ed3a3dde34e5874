// The plan stage of a run: the plan record with its status times, and the
// Plans service, which reads a plan, streams its log and reads its JSON
// form.
//
// Example:
//   auto logs = client->Plans->Logs(ctx, run->Plan->ID);   // nothing fetched yet
//   if (!logs.ok()) return logs.error();
//   auto text = io::ReadAll(**logs);                        // until the plan has ended
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Described in plan_export.h and hyok_encrypted_data_key.h: a caller that
// reads a plan's exports or its data key includes those.
struct PlanExport;
struct HYOKEncryptedDataKey;

// The status of a plan. The client tests the four that end a log stream;
// every other value is kept as it comes.
struct PlanStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PlanStatus);

inline const PlanStatus PlanCanceled{"canceled"};
inline const PlanStatus PlanErrored{"errored"};
inline const PlanStatus PlanFinished{"finished"};
inline const PlanStatus PlanUnreachable{"unreachable"};

// When the plan (or the apply) reached each status, with the offset the
// service gave; the zero time for a status the answer does not name.
struct PlanStatusTimestamps {
  moment::Time CanceledAt = {};
  moment::Time ErroredAt = {};
  moment::Time FinishedAt = {};
  moment::Time ForceCanceledAt = {};
  moment::Time QueuedAt = {};
  moment::Time StartedAt = {};
};
JSONAPI_DECLARE(PlanStatusTimestamps);

// Resource type "plans".
struct Plan {
  std::string ID = {};
  bool HasChanges = false;
  bool GeneratedConfiguration = false;
  std::string LogReadURL = {};
  int ResourceAdditions = 0;
  int ResourceChanges = 0;
  int ResourceDestructions = 0;
  int ResourceImports = 0;
  PlanStatus Status = {};
  std::shared_ptr<PlanStatusTimestamps> StatusTimestamps = {};
  std::vector<std::shared_ptr<PlanExport>> Exports = {};
  std::shared_ptr<zve::HYOKEncryptedDataKey> HYOKEncryptedDataKey = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(Plan);

// A plan is addressed by its ID ("invalid value for plan ID").
class Plans {
 public:
  virtual ~Plans() = default;
  // Reads the plan once and hands back a reader of its log, of which
  // nothing is fetched before the first Read. The reader gives the text
  // between the log's markers, waits while nothing new has come, and ends
  // once the plan, read again by the ID of the first answer, is canceled,
  // errored, finished or unreachable. Failures: the read's; "plan %s does
  // not have a log URL" (the ID given); "invalid log URL: %w" (also for a
  // URL neither http nor https).
  virtual errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx, const std::string& planID) = 0;
  virtual errors::Result<Plan> Read(const context::Context& ctx, const std::string& planID) = 0;
  // The answer's body exactly as it came, whatever its content type.
  virtual errors::Result<std::string> ReadJSONOutput(const context::Context& ctx, const std::string& planID) = 0;
};

std::unique_ptr<zve::Plans> newPlans(const Client& c);

}  // namespace zve
