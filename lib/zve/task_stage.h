// Task stages of a run, the points at which run tasks and policy
// evaluations take place: the stage record with its results and
// evaluations, the options, and the TaskStages service, which lists a run's
// stages, reads one and overrides one.
//
// Example:
//   zve::TaskStageReadOptions o{{zve::TaskStageIncludeOpt("task_results")}};
//   auto stage = client->TaskStages->Read(ctx, "ts-1", &o);
//   if (!stage.ok()) return stage.error();
//   for (const auto& r : stage->TaskResults) { ... }
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/policy_evaluation.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/task_result.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Described in run.h, which includes this file; a caller that reads the
// related run includes run.h.
struct Run;

struct Stage : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(Stage);

struct TaskStageStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TaskStageStatus);

struct TaskStageIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TaskStageIncludeOpt);

using TaskStageStatusTimestamps = PolicyEvaluationStatusTimestamps;

// What the caller may do to a stage; each absent when not sent.
struct Permissions {
  std::optional<bool> CanOverridePolicy = {};
  std::optional<bool> CanOverrideTasks = {};
  std::optional<bool> CanOverride = {};
};
JSONAPI_DECLARE(Permissions);

struct Actions {
  std::optional<bool> IsOverridable = {};
};
JSONAPI_DECLARE(Actions);

// Resource type "task-stages"; Permissions and Actions are null when absent.
struct TaskStage {
  std::string ID = {};
  zve::Stage Stage = {};
  TaskStageStatus Status = {};
  TaskStageStatusTimestamps StatusTimestamps = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  std::shared_ptr<zve::Permissions> Permissions = {};
  std::shared_ptr<zve::Actions> Actions = {};
  std::shared_ptr<zve::Run> Run = {};
  std::vector<std::shared_ptr<TaskResult>> TaskResults = {};
  std::vector<std::shared_ptr<PolicyEvaluation>> PolicyEvaluations = {};
};
JSONAPI_DECLARE(TaskStage);

struct TaskStageList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<TaskStage>> Items = {};
};
JSONAPI_DECLARE(TaskStageList);

struct TaskStageListOptions : zve::ListOptions {};
JSONAPI_DECLARE(TaskStageListOptions);

struct TaskStageReadOptions {
  std::vector<TaskStageIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(TaskStageReadOptions);

// Sent as {"comment": text}, the key left out when Comment is absent.
struct TaskStageOverrideOptions {
  std::optional<std::string> Comment = {};
};

// Stages are addressed by their ID ("invalid value for task stage ID"),
// the list by its run's ("invalid value for run ID").
class TaskStages {
 public:
  virtual ~TaskStages() = default;
  // options may be null.
  virtual errors::Result<TaskStageList> List(const context::Context& ctx, const std::string& runID,
                                             const TaskStageListOptions* options) = 0;
  virtual errors::Result<TaskStage> Override(const context::Context& ctx, const std::string& taskStageID,
                                             TaskStageOverrideOptions options) = 0;
  // options may be null: no query.
  virtual errors::Result<TaskStage> Read(const context::Context& ctx, const std::string& taskStageID,
                                         const TaskStageReadOptions* options) = 0;
};

std::unique_ptr<zve::TaskStages> newTaskStages(const Client& c);

}  // namespace zve
