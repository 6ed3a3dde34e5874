// Run tasks attached to a workspace: the attachment record with the stages
// of a run at which the task is called and how strictly its result counts,
// its wire shape and conversion, the documents, and the WorkspaceRunTasks
// service.
//
// Example:
//   zve::WorkspaceRunTaskCreateOptions o{.EnforcementLevel = zve::TaskEnforcementLevel("advisory"),
//                                        .RunTask = std::make_shared<zve::RunTask>(zve::RunTask{.ID = "task-1"}),
//                                        .Stages = std::vector<zve::Stage>{zve::Stage("pre_plan")}};
//   auto attached = client->WorkspaceRunTasks->Create(ctx, "ws-1", o);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/task_result.h"
#include "lib/zve/task_stage.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;
// Described in run_task.h and workspace.h.
struct RunTask;
struct Workspace;

// Resource type "workspace-tasks".
struct WorkspaceRunTask {
  std::string ID = {};
  TaskEnforcementLevel EnforcementLevel = {};
  zve::Stage Stage = {};
  std::vector<zve::Stage> Stages = {};
  std::shared_ptr<zve::RunTask> RunTask = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(WorkspaceRunTask);

struct WorkspaceRunTaskList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<WorkspaceRunTask>> Items = {};
};
JSONAPI_DECLARE(WorkspaceRunTaskList);

// The shape the service answers in: the stages as plain texts.
struct internalWorkspaceRunTask {
  std::string ID = {};
  TaskEnforcementLevel EnforcementLevel = {};
  zve::Stage Stage = {};
  std::vector<std::string> Stages = {};
  std::shared_ptr<zve::RunTask> RunTask = {};
  std::shared_ptr<zve::Workspace> Workspace = {};
};
JSONAPI_DECLARE(internalWorkspaceRunTask);

struct internalWorkspaceRunTaskList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<internalWorkspaceRunTask>> Items = {};
};
JSONAPI_DECLARE(internalWorkspaceRunTaskList);

// The record of a wire attachment: the same fields, every stage text as a
// Stage in its order.
WorkspaceRunTask ToWorkspaceRunTask(const internalWorkspaceRunTask& in);
// The same paging; every present item converted at its place, an absent
// one left absent.
WorkspaceRunTaskList ToWorkspaceRunTaskList(const internalWorkspaceRunTaskList& in);

struct WorkspaceRunTaskListOptions : zve::ListOptions {};
JSONAPI_DECLARE(WorkspaceRunTaskListOptions);

// EnforcementLevel is always written; of RunTask only its ID is sent;
// Stage and Stages are left out when absent.
struct WorkspaceRunTaskCreateOptions {
  std::string Type = {};
  TaskEnforcementLevel EnforcementLevel = {};
  std::shared_ptr<zve::RunTask> RunTask = {};
  std::optional<zve::Stage> Stage = {};
  std::optional<std::vector<zve::Stage>> Stages = {};
};
JSONAPI_DECLARE(WorkspaceRunTaskCreateOptions);

// Each left out when empty or absent.
struct WorkspaceRunTaskUpdateOptions {
  std::string Type = {};
  TaskEnforcementLevel EnforcementLevel = {};
  std::optional<zve::Stage> Stage = {};
  std::optional<std::vector<zve::Stage>> Stages = {};
};
JSONAPI_DECLARE(WorkspaceRunTaskUpdateOptions);

// The workspace is addressed by its ID ("invalid value for workspace ID"),
// the attachment by its own ("invalid value for workspace run task ID").
class WorkspaceRunTasks {
 public:
  virtual ~WorkspaceRunTasks() = default;
  // A document without a run task, or with one whose ID is empty: "invalid
  // value for run task ID", nothing sent.
  virtual errors::Result<WorkspaceRunTask> Create(const context::Context& ctx, const std::string& workspaceID,
                                                  WorkspaceRunTaskCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& workspaceID,
                               const std::string& workspaceTaskID) = 0;
  // options may be null.
  virtual errors::Result<WorkspaceRunTaskList> List(const context::Context& ctx, const std::string& workspaceID,
                                                    const WorkspaceRunTaskListOptions* options) = 0;
  virtual errors::Result<WorkspaceRunTask> Read(const context::Context& ctx, const std::string& workspaceID,
                                                const std::string& workspaceTaskID) = 0;
  // The document is not checked.
  virtual errors::Result<WorkspaceRunTask> Update(const context::Context& ctx, const std::string& workspaceID,
                                                  const std::string& workspaceTaskID,
                                                  WorkspaceRunTaskUpdateOptions options) = 0;
};

std::unique_ptr<zve::WorkspaceRunTasks> newWorkspaceRunTasks(const Client& c);

}  // namespace zve
