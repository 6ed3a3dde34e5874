// The result of one run task within a task stage, and the TaskResults
// service, which reads one.
//
// Example:
//   auto r = client->TaskResults->Read(ctx, "taskrs-1");
//   if (r.ok() && r->Status == zve::TaskResultStatus("failed")) { ... }
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/policy_evaluation.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Described in task_stage.h, which includes this file.
struct TaskStage;

// "failed", "passed" or "running" (the statuses the run task callback takes).
struct TaskResultStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TaskResultStatus);

struct TaskEnforcementLevel : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TaskEnforcementLevel);

using TaskResultStatusTimestamps = PolicyEvaluationStatusTimestamps;

// Resource type "task-results"; the relation's key is "task_stage".
struct TaskResult {
  std::string ID = {};
  TaskResultStatus Status = {};
  std::string Message = {};
  TaskResultStatusTimestamps StatusTimestamps = {};
  std::string URL = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  std::string TaskID = {};
  std::string TaskName = {};
  std::string TaskURL = {};
  std::string WorkspaceTaskID = {};
  TaskEnforcementLevel WorkspaceTaskEnforcementLevel = {};
  std::optional<std::string> AgentPoolID = {};
  std::shared_ptr<zve::TaskStage> TaskStage = {};
};
JSONAPI_DECLARE(TaskResult);

class TaskResults {
 public:
  virtual ~TaskResults() = default;
  // GET "task-results/%s" ("invalid value for task result ID").
  virtual errors::Result<TaskResult> Read(const context::Context& ctx, const std::string& taskResultID) = 0;
};

std::unique_ptr<zve::TaskResults> newTaskResults(const Client& c);

}  // namespace zve
