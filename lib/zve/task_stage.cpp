/*
 * Implements listing, reading and overriding the task stages of a run, and describes the stage
 * records and query options to the codec. List and Read are plain op chains that differ in path,
 * identifier error and result type. Override instead goes through the shared comment action
 * helper, which fills a stage through a pointer. run.h brings in the full Run, which the stage's
 * header only forward-declares.
 */
#include "lib/zve/task_stage.h"
#include "lib/zve/check_errors.h"
#include "lib/zve/run.h"
#include "lib/zve/workspace.h"

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {


class taskStages : public zve::TaskStages {
 public:
  explicit taskStages(const Client& c) : client(c) {}

  errors::Result<TaskStageList> List(const context::Context& ctx, const std::string& runID,
                                     const TaskStageListOptions* options) override {
    // The identifier here is the run's, not a stage's, so a bad one yields the run ID error.
    return op(client, ctx, "GET", "runs/%s/task-stages").id(runID, kBadRunID).options(options).send<TaskStageList>();
  }
  errors::Result<TaskStage> Override(const context::Context& ctx, const std::string& taskStageID,
                                     TaskStageOverrideOptions options) override {
    // The helper reports failure through its return value and writes the stage into out. On an
    // error out is dropped and only the error is returned, so a caller never receives a partly
    // filled stage. Of the options only Comment is passed on. For "ts-1" the path is
    // "task-stages/ts-1/actions/override".
    TaskStage out;
    if (auto err = detail::commentAction(client, ctx, "task-stages/%s/actions/override", taskStageID, kBadTaskStageID,
                                         options.Comment, &out);
        !err.ok()) {
      return err;
    }
    return out;
  }
  errors::Result<TaskStage> Read(const context::Context& ctx, const std::string& taskStageID,
                                 const TaskStageReadOptions* options) override {
    return op(client, ctx, "GET", "task-stages/%s").id(taskStageID, kBadTaskStageID).options(options).send<TaskStage>();
  }

  // A borrowed reference; the client has to stay alive as long as the service does.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::TaskStages> newTaskStages(const Client& c) { return std::make_unique<taskStages>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(Stage);

JSONAPI_TEXT_OUT_OF_LINE(TaskStageStatus);

JSONAPI_TEXT_OUT_OF_LINE(TaskStageIncludeOpt);

// Each flag is an optional bool, which keeps "not sent" apart from an explicit false.
JSONAPI_RECORD_OUT_OF_LINE(Permissions, "zve.Permissions",
    JSONAPI_FIELD(CanOverridePolicy, .jsonapi = "attr,can-override-policy"),
    JSONAPI_FIELD(CanOverrideTasks, .jsonapi = "attr,can-override-tasks"),
    JSONAPI_FIELD(CanOverride, .jsonapi = "attr,can-override"));

JSONAPI_RECORD_OUT_OF_LINE(Actions, "zve.Actions", JSONAPI_FIELD(IsOverridable, .jsonapi = "attr,is-overridable"));

// Permissions and Actions are nested objects among the attributes, while Run, TaskResults and
// PolicyEvaluations are relations to other records.
JSONAPI_RECORD_OUT_OF_LINE(TaskStage, "zve.TaskStage", JSONAPI_FIELD(ID, .jsonapi = "primary,task-stages"),
    JSONAPI_FIELD(Stage, .jsonapi = "attr,stage"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(Actions, .jsonapi = "attr,actions"),
    JSONAPI_FIELD(Run, .jsonapi = "relation,run"),
    JSONAPI_FIELD(TaskResults, .jsonapi = "relation,task-results"),
    JSONAPI_FIELD(PolicyEvaluations, .jsonapi = "relation,policy-evaluations"));

JSONAPI_RECORD_OUT_OF_LINE(TaskStageList, "zve.TaskStageList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Adds no fields of its own; its parameters come from the ListOptions base.
JSONAPI_RECORD_OUT_OF_LINE(TaskStageListOptions, "zve.TaskStageListOptions", JSONAPI_BASE(ListOptions));

// Include has a url tag rather than a jsonapi one because it travels in the query string, not in a
// document.
JSONAPI_RECORD_OUT_OF_LINE(TaskStageReadOptions, "zve.TaskStageReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

}  // namespace zve
