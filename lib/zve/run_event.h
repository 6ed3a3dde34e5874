// The events of a run (its timeline of actions and comments): the event
// record, its list and options, and the run event service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/comment.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/user.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

// A related resource to include in an answer, passed through as given.
struct RunEventIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunEventIncludeOpt);

// Resource type "run-events".
struct RunEvent {
  std::string ID = {};
  std::string Action = {};
  moment::Time CreatedAt = {};
  std::string Description = {};
  std::shared_ptr<User> Actor = {};
  std::shared_ptr<zve::Comment> Comment = {};
};
JSONAPI_DECLARE(RunEvent);

struct RunEventList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<RunEvent>> Items = {};
};
JSONAPI_DECLARE(RunEventList);

// No paging options.
struct RunEventListOptions {
  std::vector<RunEventIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RunEventListOptions);

struct RunEventReadOptions {
  std::vector<RunEventIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RunEventReadOptions);

class Client;

class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // options may be null. Failure before sending: "invalid value for run ID".
  virtual errors::Result<RunEventList> List(const context::Context& ctx, const std::string& runID,
                                            const RunEventListOptions* options) = 0;
  virtual errors::Result<RunEvent> Read(const context::Context& ctx, const std::string& runEventID) = 0;
  // options may be null. Failure before sending: "invalid value for run
  // event ID".
  virtual errors::Result<RunEvent> ReadWithOptions(const context::Context& ctx, const std::string& runEventID,
                                                   const RunEventReadOptions* options) = 0;
};

std::unique_ptr<zve::RunEvents> newRunEvents(const Client& c);

}  // namespace zve
