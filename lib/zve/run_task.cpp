/*
 * Implements the run task service: checks identifiers and fields, sends the request, and converts
 * the answer. Answers are decoded into internalRunTask, whose global configuration is an open map,
 * and ToRunTask then builds the public RunTask from it; lists take the same way item by item.
 * Create and Update run the same field checks, with Update skipping fields that are not given.
 * Attaching a task to a workspace is handed to the client's WorkspaceRunTasks service. A new
 * attribute of a task therefore needs a place in both records, in both descriptions below and in
 * ToRunTask.
 */
#include "lib/zve/run_task.h"

#include "lib/zve/agent_pool.h"
#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

RunTask ToRunTask(const internalRunTask& in) {
  // Global and AgentPool are not set here and start out null. Global may be filled further down;
  // AgentPool has no counterpart in the wire record.
  RunTask out{.ID = in.ID,
              .Name = in.Name,
              .URL = in.URL,
              .Description = in.Description,
              .Category = in.Category,
              .HMACKey = in.HMACKey,
              .Enabled = in.Enabled,
              .Organization = in.Organization};
  // Converted before the early return below, so a task without a usable global configuration still
  // keeps its workspace tasks.
  out.WorkspaceRunTasks = convertItems(in.WorkspaceRunTasks, ToWorkspaceRunTask);
  auto enabled = in.RawGlobal.find("enabled");
  // A missing or mistyped "enabled" drops the whole configuration, whatever else the map holds:
  // {"stages": ["a"]} leaves Global null, while {"enabled": false, "stages": ["a"]} gives a Global
  // with Enabled false and one stage. Callers must test Global for null before reading it.
  if (enabled == in.RawGlobal.end() || !enabled->second.is_bool()) return out;
  out.Global = std::make_shared<GlobalRunTask>(GlobalRunTask{.Enabled = enabled->second.as_bool()});
  if (auto level = in.RawGlobal.find("enforcement-level"); level != in.RawGlobal.end() && level->second.is_string()) {
    out.Global->EnforcementLevel = TaskEnforcementLevel(level->second.as_string());
  }
  if (auto stages = in.RawGlobal.find("stages"); stages != in.RawGlobal.end() && stages->second.is_array()) {
    for (const json::Value& s : stages->second.array()) {
      // An element of the wrong type still takes its place, so count and order match the answer:
      // ["a", 3] becomes two stages, the second empty.
      out.Global->Stages.push_back(s.is_string() ? zve::Stage(s.as_string()) : zve::Stage());
    }
  }
  return out;
}

namespace {

const errors::Error kRunTaskURLRequired = errors::New("invalid url for run task URL");
const errors::Error kBadRunTaskCategory = errors::New("category must be \"task\"");

// The checks of a task's name, URL and category, each only when given.
errors::Error checkRunTaskFields(const std::string* name, const std::string* url, const std::string* category) {
  // Null means the field was not given, which passes; an empty text was given and fails. The first
  // failure wins, so an empty name together with a wrong category reports the name.
  if (name != nullptr && name->empty()) return kNameRequired;
  if (url != nullptr && url->empty()) return kRunTaskURLRequired;
  // The comparison is exact, so "Task" and an empty text are both refused.
  if (category != nullptr && *category != "task") return kBadRunTaskCategory;
  return nullptr;
}

// Points into the optional itself, so the argument must outlive the pointer; a temporary passed
// here would leave it dangling.
const std::string* optionalField(const std::optional<std::string>& v) { return v ? &*v : nullptr; }

RunTaskList toRunTaskList(const internalRunTaskList& in) { return convertList<RunTaskList>(in, ToRunTask); }

class runTasks : public zve::RunTasks {
 public:
  explicit runTasks(const Client& c) : client(c) {}

  errors::Result<WorkspaceRunTask> AttachToWorkspace(const context::Context& ctx, const std::string& workspaceID,
                                                     const std::string& taskID,
                                                     TaskEnforcementLevel enforcement) override {
    // Uses the client's other service at the time of the call, so that member must be set by then.
    // The run task built here carries the ID alone, as the link to an existing task; taskID is not
    // checked in this method.
    return client.WorkspaceRunTasks->Create(
        ctx, workspaceID,
        {.EnforcementLevel = std::move(enforcement), .RunTask = std::make_shared<RunTask>(RunTask{.ID = taskID})});
  }
  errors::Result<RunTask> Create(const context::Context& ctx, const std::string& organization,
                                 RunTaskCreateOptions options) override {
    return op(client, ctx, "POST", "organizations/%s/tasks")
        .id(organization, kBadOrganization)
        .check([&] { return checkRunTaskFields(&options.Name, &options.URL, &options.Category); })
        .options(&options)
        .sendAs<internalRunTask>(ToRunTask);
  }
  errors::Error Delete(const context::Context& ctx, const std::string& taskID) override {
    // No record type is named, so the result is just an error or none.
    return op(client, ctx, "DELETE", "tasks/%s").id(taskID, kBadRunTaskID).send();
  }
  errors::Result<RunTaskList> List(const context::Context& ctx, const std::string& organization,
                                   const RunTaskListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/tasks")
        .id(organization, kBadOrganization)
        .options(options)
        .sendAs<internalRunTaskList>(toRunTaskList);
  }
  errors::Result<RunTask> Read(const context::Context& ctx, const std::string& taskID) override {
    return ReadWithOptions(ctx, taskID, nullptr);
  }
  errors::Result<RunTask> ReadWithOptions(const context::Context& ctx, const std::string& taskID,
                                          const RunTaskReadOptions* options) override {
    return op(client, ctx, "GET", "tasks/%s")
        .id(taskID, kBadRunTaskID)
        .options(options)
        .sendAs<internalRunTask>(ToRunTask);
  }
  errors::Result<RunTask> Update(const context::Context& ctx, const std::string& taskID,
                                 RunTaskUpdateOptions options) override {
    return op(client, ctx, "PATCH", "tasks/%s")
        .id(taskID, kBadRunTaskID)
        .check([&] {
          return checkRunTaskFields(optionalField(options.Name), optionalField(options.URL),
                                    optionalField(options.Category));
        })
        .options(&options)
        .sendAs<internalRunTask>(ToRunTask);
  }

  // Held by reference, so the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::RunTasks> newRunTasks(const Client& c) { return std::make_unique<runTasks>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The three keys also stand as plain strings in ToRunTask, which reads them from the map by hand.
// A renamed key must change there, here and in GlobalRunTaskOptions.
JSONAPI_RECORD_OUT_OF_LINE(GlobalRunTask, "zve.GlobalRunTask", JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(Stages, .jsonapi = "attr,stages"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level"));

JSONAPI_RECORD_OUT_OF_LINE(GlobalRunTaskOptions, "zve.GlobalRunTaskOptions",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Stages, .jsonapi = "attr,stages,omitempty"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level,omitempty"));

// The service methods above do not decode answers into this record directly; they go through
// internalRunTask and ToRunTask.
JSONAPI_RECORD_OUT_OF_LINE(RunTask, "zve.RunTask", JSONAPI_FIELD(ID, .jsonapi = "primary,tasks"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"),
    JSONAPI_FIELD(HMACKey, .jsonapi = "attr,hmac-key,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global-configuration,omitempty"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(WorkspaceRunTasks, .jsonapi = "relation,workspace-tasks"));

JSONAPI_RECORD_OUT_OF_LINE(RunTaskList, "zve.RunTaskList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Shares the key "global-configuration" with RunTask but takes it as a raw map, which lets
// ToRunTask decide what to do with values of an unexpected type.
JSONAPI_RECORD_OUT_OF_LINE(internalRunTask, "zve.internalRunTask", JSONAPI_FIELD(ID, .jsonapi = "primary,tasks"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"),
    JSONAPI_FIELD(HMACKey, .jsonapi = "attr,hmac-key,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(RawGlobal, .jsonapi = "attr,global-configuration,omitempty"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(WorkspaceRunTasks, .jsonapi = "relation,workspace-tasks"));

JSONAPI_RECORD_OUT_OF_LINE(internalRunTaskList, "zve.internalRunTaskList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(RunTaskIncludeOpt);

// The paging options come from the base's own description; only Include is added here.
JSONAPI_RECORD_OUT_OF_LINE(RunTaskListOptions, "zve.RunTaskListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RunTaskReadOptions, "zve.RunTaskReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Name, URL, Description and Category lack omitempty, so they are written even when empty or
// absent. Adding it would change the document sent.
JSONAPI_RECORD_OUT_OF_LINE(RunTaskCreateOptions, "zve.RunTaskCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,tasks"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"),
    JSONAPI_FIELD(HMACKey, .jsonapi = "attr,hmac-key,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global-configuration,omitempty"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool,omitempty"));

// Here omitempty stands on each attribute, so a field the caller did not give stays out of the
// PATCH document. Without it, changing just the name would also send nulls for the rest.
JSONAPI_RECORD_OUT_OF_LINE(RunTaskUpdateOptions, "zve.RunTaskUpdateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,tasks"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category,omitempty"),
    JSONAPI_FIELD(HMACKey, .jsonapi = "attr,hmac-key,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global-configuration,omitempty"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool,omitempty"));

}  // namespace zve
