// Run triggers: the links by which a run in one workspace (the
// sourceable) queues a run in another. The trigger record, its list, the
// options and document of the RunTriggers service, and the service.
//
// Example:
//   zve::RunTriggerListOptions o{.RunTriggerType = zve::RunTriggerInbound};
//   auto list = client->RunTriggers->List(ctx, "ws-1", &o);
//   if (!list.ok()) return list.error();
//   for (const auto& t : list->Items) use(t->Sourceable->ID);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Which triggers of a workspace a list gives.
struct RunTriggerFilterOp : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunTriggerFilterOp);

// Triggers that queue runs in this workspace.
inline const RunTriggerFilterOp RunTriggerInbound{"inbound"};
// Triggers by which this workspace queues runs elsewhere.
inline const RunTriggerFilterOp RunTriggerOutbound{"outbound"};

// A related resource to include in an answer, passed through as given.
struct RunTriggerIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunTriggerIncludeOpt);

// The source of a trigger: the field of the related resource's type is set.
struct SourceableChoice {
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(SourceableChoice);

// Resource type "run-triggers". Sourceable is the older, workspace-only
// form of the source: the service fills it from SourceableChoice after
// every read.
struct RunTrigger {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::string SourceableName = {};
  std::string WorkspaceName = {};
  std::shared_ptr<zve::Workspace> Sourceable = {};
  std::shared_ptr<zve::SourceableChoice> SourceableChoice = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(RunTrigger);

struct RunTriggerList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<RunTrigger>> Items = {};
};
JSONAPI_DECLARE(RunTriggerList);

// RunTriggerType is always sent; Include only with "inbound".
struct RunTriggerListOptions : zve::ListOptions {
  RunTriggerFilterOp RunTriggerType = {};
  std::vector<RunTriggerIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RunTriggerListOptions);

struct RunTriggerReadOptions {
  std::vector<RunTriggerIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RunTriggerReadOptions);

// Sourceable is required; only its ID is sent.
struct RunTriggerCreateOptions {
  std::string Type = {};
  std::shared_ptr<zve::Workspace> Sourceable = {};
};
JSONAPI_DECLARE(RunTriggerCreateOptions);

// A trigger is addressed by its ID ("invalid value for run trigger ID"),
// Create and List by the workspace's ("invalid value for workspace ID").
class RunTriggers {
 public:
  virtual ~RunTriggers() = default;
  // Failure before sending, after the ID: "sourceable is required".
  virtual errors::Result<RunTrigger> Create(const context::Context& ctx, const std::string& workspaceID,
                                            RunTriggerCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& runTriggerID) = 0;
  // Failures before sending, after the ID, in this order:
  // "RunTriggerListOptions is required" (options null); "invalid value or
  // no value for RunTriggerType. It must be either \"inbound\" or
  // \"outbound\""; "\"RunTriggerType\" must be \"inbound\" when requesting
  // \"include\" query params".
  virtual errors::Result<RunTriggerList> List(const context::Context& ctx, const std::string& workspaceID,
                                              const RunTriggerListOptions* options) = 0;
  virtual errors::Result<RunTrigger> Read(const context::Context& ctx, const std::string& runTriggerID) = 0;
  // options may be null.
  virtual errors::Result<RunTrigger> ReadWithOptions(const context::Context& ctx, const std::string& runTriggerID,
                                                     const RunTriggerReadOptions* options) = 0;
};

std::unique_ptr<zve::RunTriggers> newRunTriggers(const Client& c);

}  // namespace zve
