/*
 * Attaches run tasks to workspaces: builds the create, read, update, delete and list requests and
 * converts the answers. Answers that carry a record are first decoded into the internal wire
 * records, whose stages are plain strings, and then pass through ToWorkspaceRunTask or, for lists,
 * ToWorkspaceRunTaskList. The requests that address a single attachment share byIDs, which checks
 * the workspace ID before the attachment ID. The record descriptions at the end drive both
 * decoding and the written documents.
 */
#include "lib/zve/workspace_run_task.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/run_task.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve.h"

namespace zve {

// RunTask and Workspace are shared pointers, so the converted record points at the same objects as
// the wire record and does not copy them.
WorkspaceRunTask ToWorkspaceRunTask(const internalWorkspaceRunTask& in) {
  // Stages is missing here because its element type differs; it is filled below. Designated
  // initializers must keep the order in which the struct declares its fields.
  WorkspaceRunTask out{.ID = in.ID,
                       .EnforcementLevel = in.EnforcementLevel,
                       .Stage = in.Stage,
                       .RunTask = in.RunTask,
                       .Workspace = in.Workspace};
  out.Stages.reserve(in.Stages.size());
  // Builds each Stage from its text without comparing it to a known set, so a stage name new to
  // this client still comes through, at its own position.
  for (const std::string& s : in.Stages) out.Stages.emplace_back(s);
  return out;
}

WorkspaceRunTaskList ToWorkspaceRunTaskList(const internalWorkspaceRunTaskList& in) {
  // Paging and absent items are handled by convertList; only the conversion of one item is
  // supplied here.
  return convertList<WorkspaceRunTaskList>(in, ToWorkspaceRunTask);
}

namespace {

const errors::Error kBadWorkspaceTaskID = errors::New("invalid value for workspace run task ID");

class workspaceRunTasks : public zve::WorkspaceRunTasks {
 public:
  explicit workspaceRunTasks(const Client& c) : client(c) {}

  errors::Result<WorkspaceRunTask> Create(const context::Context& ctx, const std::string& workspaceID,
                                          WorkspaceRunTaskCreateOptions options) override {
    // The workspace ID is checked before the run task, so a call that fails both reports the
    // workspace. In the check, the null test has to come first, since the ID is read through the
    // pointer.
    return op(client, ctx, "POST", "workspaces/%s/tasks")
        .id(workspaceID, kBadWorkspaceID)
        .check([&] { return options.RunTask == nullptr || options.RunTask->ID.empty() ? kBadRunTaskID : nullptr; })
        .options(&options)
        .sendAs<internalWorkspaceRunTask>(ToWorkspaceRunTask);
  }
  errors::Error Delete(const context::Context& ctx, const std::string& workspaceID,
                       const std::string& workspaceTaskID) override {
    return byIDs(ctx, "DELETE", workspaceID, workspaceTaskID).send();
  }
  errors::Result<WorkspaceRunTaskList> List(const context::Context& ctx, const std::string& workspaceID,
                                            const WorkspaceRunTaskListOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/tasks")
        .id(workspaceID, kBadWorkspaceID)
        .options(options)
        .sendAs<internalWorkspaceRunTaskList>(ToWorkspaceRunTaskList);
  }
  errors::Result<WorkspaceRunTask> Read(const context::Context& ctx, const std::string& workspaceID,
                                        const std::string& workspaceTaskID) override {
    // The answer is decoded as the wire record and converted only then; decoding straight into
    // WorkspaceRunTask would skip that step.
    return byIDs(ctx, "GET", workspaceID, workspaceTaskID).sendAs<internalWorkspaceRunTask>(ToWorkspaceRunTask);
  }
  errors::Result<WorkspaceRunTask> Update(const context::Context& ctx, const std::string& workspaceID,
                                          const std::string& workspaceTaskID,
                                          WorkspaceRunTaskUpdateOptions options) override {
    // No check is attached: an update with nothing set is sent as a document holding just its
    // type.
    return byIDs(ctx, "PATCH", workspaceID, workspaceTaskID)
        .options(&options)
        .sendAs<internalWorkspaceRunTask>(ToWorkspaceRunTask);
  }

 private:
  // Shared start of Delete, Read and Update. It sends nothing itself; the caller adds a document
  // if it has one and then sends.
  Op byIDs(const context::Context& ctx, std::string_view method, const std::string& workspaceID,
           const std::string& workspaceTaskID) const {
    Op o = op(client, ctx, method, "workspaces/%s/tasks/%s");
    // The order matters twice: it matches the two places in the path, and it decides which error
    // is reported when both IDs are bad.
    o.id(workspaceID, kBadWorkspaceID).id(workspaceTaskID, kBadWorkspaceTaskID);
    return o;
  }

  // Not owned: the client must outlive the service object.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::WorkspaceRunTasks> newWorkspaceRunTasks(const Client& c) {
  return std::make_unique<workspaceRunTasks>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(WorkspaceRunTask, "zve.WorkspaceRunTask", JSONAPI_FIELD(ID, .jsonapi = "primary,workspace-tasks"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level"),
    JSONAPI_FIELD(Stage, .jsonapi = "attr,stage"),
    JSONAPI_FIELD(Stages, .jsonapi = "attr,stages"),
    JSONAPI_FIELD(RunTask, .jsonapi = "relation,task"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"));

JSONAPI_RECORD_OUT_OF_LINE(WorkspaceRunTaskList, "zve.WorkspaceRunTaskList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// Must name the same wire fields as WorkspaceRunTask above; a field added to one also has to be
// added to the other and to ToWorkspaceRunTask.
JSONAPI_RECORD_OUT_OF_LINE(internalWorkspaceRunTask, "zve.internalWorkspaceRunTask",
    JSONAPI_FIELD(ID, .jsonapi = "primary,workspace-tasks"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level"),
    JSONAPI_FIELD(Stage, .jsonapi = "attr,stage"),
    JSONAPI_FIELD(Stages, .jsonapi = "attr,stages"),
    JSONAPI_FIELD(RunTask, .jsonapi = "relation,task"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"));

JSONAPI_RECORD_OUT_OF_LINE(internalWorkspaceRunTaskList, "zve.internalWorkspaceRunTaskList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(WorkspaceRunTaskListOptions, "zve.WorkspaceRunTaskListOptions", JSONAPI_BASE(ListOptions));

// EnforcementLevel has no omitempty, so an empty level is still written as "". Stages is optional:
// absent leaves it out, while a given empty list is written as [].
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceRunTaskCreateOptions, "zve.WorkspaceRunTaskCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,workspace-tasks"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level"),
    JSONAPI_FIELD(RunTask, .jsonapi = "relation,task"),
    JSONAPI_FIELD(Stage, .jsonapi = "attr,stage,omitempty"),
    JSONAPI_FIELD(Stages, .jsonapi = "attr,stages,omitempty"));

// Here the level does carry omitempty, so an update that does not set it leaves the key out
// instead of sending an empty level.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceRunTaskUpdateOptions, "zve.WorkspaceRunTaskUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,workspace-tasks"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level,omitempty"),
    JSONAPI_FIELD(Stage, .jsonapi = "attr,stage,omitempty"),
    JSONAPI_FIELD(Stages, .jsonapi = "attr,stages,omitempty"));

}  // namespace zve
