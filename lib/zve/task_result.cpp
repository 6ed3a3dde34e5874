/*
 * Implements the service that reads a single task result, and describes the result record to the
 * codec. A read goes through one op chain that takes the identifier with its error, sends a GET
 * and decodes the answer into a TaskResult. task_stage.h supplies the full TaskStage, which the
 * record's own header only forward-declares.
 */
#include "lib/zve/task_result.h"
#include "lib/zve/task_stage.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadTaskResultID = errors::New("invalid value for task result ID");

class taskResults : public zve::TaskResults {
 public:
  explicit taskResults(const Client& c) : client(c) {}

  errors::Result<TaskResult> Read(const context::Context& ctx, const std::string& taskResultID) override {
    return op(client, ctx, "GET", "task-results/%s").id(taskResultID, kBadTaskResultID).send<TaskResult>();
  }

  // Held by reference and not owned, so the client must outlive this service.
  const Client& client;
};

}  // namespace

// The caller owns the returned service and sees only the abstract interface.
std::unique_ptr<zve::TaskResults> newTaskResults(const Client& c) { return std::make_unique<taskResults>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(TaskResultStatus);

JSONAPI_TEXT_OUT_OF_LINE(TaskEnforcementLevel);

// These strings are the wire keys and must match the service's exactly. The relation is
// "task_stage" with an underscore, although the attributes use hyphens. AgentPoolID is optional,
// so a result without one stays distinct from one with an empty string.
JSONAPI_RECORD_OUT_OF_LINE(TaskResult, "zve.TaskResult", JSONAPI_FIELD(ID, .jsonapi = "primary,task-results"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(Message, .jsonapi = "attr,message"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(TaskID, .jsonapi = "attr,task-id"),
    JSONAPI_FIELD(TaskName, .jsonapi = "attr,task-name"),
    JSONAPI_FIELD(TaskURL, .jsonapi = "attr,task-url"),
    JSONAPI_FIELD(WorkspaceTaskID, .jsonapi = "attr,workspace-task-id"),
    JSONAPI_FIELD(WorkspaceTaskEnforcementLevel, .jsonapi = "attr,workspace-task-enforcement-level"),
    JSONAPI_FIELD(AgentPoolID, .jsonapi = "attr,agent-pool-id,omitempty"),
    JSONAPI_FIELD(TaskStage, .jsonapi = "relation,task_stage"));

}  // namespace zve
