// The apply stage of a run: the apply record with its status times, and
// the Applies service, which reads an apply and streams its log.
//
// Example:
//   auto logs = client->Applies->Logs(ctx, run->Apply->ID);   // nothing fetched yet
//   if (!logs.ok()) return logs.error();
//   auto text = io::ReadAll(**logs);                           // until the apply has ended
#pragma once

#include <memory>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/plan.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace zve {

class Client;

// The status of an apply. The client tests the four that end a log
// stream; every other value is kept as it comes.
struct ApplyStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ApplyStatus);

inline const ApplyStatus ApplyCanceled{"canceled"};
inline const ApplyStatus ApplyErrored{"errored"};
inline const ApplyStatus ApplyFinished{"finished"};
inline const ApplyStatus ApplyUnreachable{"unreachable"};

// The same times as a plan's.
using ApplyStatusTimestamps = PlanStatusTimestamps;

// Resource type "applies".
struct Apply {
  std::string ID = {};
  std::string LogReadURL = {};
  int ResourceAdditions = 0;
  int ResourceChanges = 0;
  int ResourceDestructions = 0;
  int ResourceImports = 0;
  ApplyStatus Status = {};
  std::shared_ptr<ApplyStatusTimestamps> StatusTimestamps = {};
};
JSONAPI_DECLARE(Apply);

// An apply is addressed by its ID ("invalid value for apply ID").
class Applies {
 public:
  virtual ~Applies() = default;
  // Reads the apply once and hands back a reader of its log, as
  // Plans::Logs does for a plan. Failures: the read's; "apply %s does not
  // have a log URL" (the ID given); "invalid log URL: %w".
  virtual errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx,
                                                           const std::string& applyID) = 0;
  virtual errors::Result<Apply> Read(const context::Context& ctx, const std::string& applyID) = 0;
};

std::unique_ptr<zve::Applies> newApplies(const Client& c);

}  // namespace zve
