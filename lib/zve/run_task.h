// Run tasks: outside services an organization registers (a name, a URL, an
// optional signing key) that its workspaces' runs call at chosen stages.
// The run task record, its wire shape, whose global configuration is an
// open map, and the conversion between them, the options and documents, and
// the RunTasks service, which also attaches a task to a workspace.
//
// Example:
//   zve::RunTaskCreateOptions o{.Name = "scan", .URL = "https://scan.acme.invalid/hook", .Category = "task",
//                               .HMACKey = key};
//   auto task = client->RunTasks->Create(ctx, "acme", o);
//   if (!task.ok()) return task.error();
//   auto attached = client->RunTasks->AttachToWorkspace(ctx, "ws-1", task->ID,
//                                                       zve::TaskEnforcementLevel("mandatory"));
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/task_result.h"
#include "lib/zve/task_stage.h"
#include "lib/zve/workspace_run_task.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace zve {

class Client;

// A task's settings for every workspace of the organization.
struct GlobalRunTask {
  bool Enabled = false;
  std::vector<zve::Stage> Stages = {};
  TaskEnforcementLevel EnforcementLevel = {};
};
JSONAPI_DECLARE(GlobalRunTask);

// Each left out when absent.
struct GlobalRunTaskOptions {
  std::optional<bool> Enabled = {};
  std::optional<std::vector<zve::Stage>> Stages = {};
  std::optional<TaskEnforcementLevel> EnforcementLevel = {};
};
JSONAPI_DECLARE(GlobalRunTaskOptions);

// Resource type "tasks". HMACKey is the signing key: it goes only into
// request bodies. A read never fills AgentPool.
struct RunTask {
  std::string ID = {};
  std::string Name = {};
  std::string URL = {};
  std::string Description = {};
  std::string Category = {};
  std::optional<std::string> HMACKey = {};
  bool Enabled = false;
  std::shared_ptr<GlobalRunTask> Global = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<WorkspaceRunTask>> WorkspaceRunTasks = {};
};
JSONAPI_DECLARE(RunTask);

struct RunTaskList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<RunTask>> Items = {};
};
JSONAPI_DECLARE(RunTaskList);

// The shape the service answers in: the global configuration as an open
// map, no agent pool.
struct internalRunTask {
  std::string ID = {};
  std::string Name = {};
  std::string URL = {};
  std::string Description = {};
  std::string Category = {};
  std::optional<std::string> HMACKey = {};
  bool Enabled = false;
  std::map<std::string, json::Value> RawGlobal = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<internalWorkspaceRunTask>> WorkspaceRunTasks = {};
};
JSONAPI_DECLARE(internalRunTask);

struct internalRunTaskList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<internalRunTask>> Items = {};
};
JSONAPI_DECLARE(internalRunTaskList);

// The record of a wire task: its fields copied, its workspace tasks
// converted at their places, and Global only when the map's "enabled" is a
// boolean; then "enforcement-level" when it is a text, and "stages" when
// it is a list, each element that is no text an empty stage.
RunTask ToRunTask(const internalRunTask& in);

struct RunTaskIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RunTaskIncludeOpt);

struct RunTaskListOptions : zve::ListOptions {
  std::vector<RunTaskIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(RunTaskListOptions);

struct RunTaskReadOptions {
  std::vector<RunTaskIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(RunTaskReadOptions);

// Name, URL and Category are always sent, Description too (null when
// absent); the others are left out when absent.
struct RunTaskCreateOptions {
  std::string Type = {};
  std::string Name = {};
  std::string URL = {};
  std::optional<std::string> Description = {};
  std::string Category = {};
  std::optional<std::string> HMACKey = {};
  std::optional<bool> Enabled = {};
  std::optional<GlobalRunTaskOptions> Global = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
};
JSONAPI_DECLARE(RunTaskCreateOptions);

// Each left out when absent.
struct RunTaskUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> URL = {};
  std::optional<std::string> Description = {};
  std::optional<std::string> Category = {};
  std::optional<std::string> HMACKey = {};
  std::optional<bool> Enabled = {};
  std::optional<GlobalRunTaskOptions> Global = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
};
JSONAPI_DECLARE(RunTaskUpdateOptions);

// A task is addressed by its ID ("invalid value for run task ID"), the
// list and Create by the organization's name ("invalid value for
// organization").
class RunTasks {
 public:
  virtual ~RunTasks() = default;
  // Create of the client's WorkspaceRunTasks with this level and a run
  // task holding only taskID; its result and errors unchanged.
  virtual errors::Result<WorkspaceRunTask> AttachToWorkspace(const context::Context& ctx,
                                                             const std::string& workspaceID,
                                                             const std::string& taskID,
                                                             TaskEnforcementLevel enforcement) = 0;
  // Failures before sending, after the organization's, in order: "name is
  // required" (empty); "invalid url for run task URL" (empty: the form is
  // not checked); "category must be \"task\"" (anything but exactly
  // "task").
  virtual errors::Result<RunTask> Create(const context::Context& ctx, const std::string& organization,
                                         RunTaskCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& taskID) = 0;
  // options may be null.
  virtual errors::Result<RunTaskList> List(const context::Context& ctx, const std::string& organization,
                                           const RunTaskListOptions* options) = 0;
  // ReadWithOptions without options.
  virtual errors::Result<RunTask> Read(const context::Context& ctx, const std::string& taskID) = 0;
  // options may be null.
  virtual errors::Result<RunTask> ReadWithOptions(const context::Context& ctx, const std::string& taskID,
                                                  const RunTaskReadOptions* options) = 0;
  // The checks of Create, each only for a field that is given.
  virtual errors::Result<RunTask> Update(const context::Context& ctx, const std::string& taskID,
                                         RunTaskUpdateOptions options) = 0;
};

std::unique_ptr<zve::RunTasks> newRunTasks(const Client& c);

}  // namespace zve
