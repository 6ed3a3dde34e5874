/*
 * Sends the run-trigger requests and describes their records to the codec. Each operation is one
 * chain on op: the ID goes into the path, checks and options follow, a map step adjusts the
 * decoded answer, and send runs it. Triggers that come back pass through fillSourceable, so the
 * two forms of the source agree whichever operation produced them. The descriptions at the end
 * bind fields to the names used in bodies and queries.
 */
#include "lib/zve/run_trigger.h"
#include "lib/zve/check_errors.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadRunTriggerID = errors::New("invalid value for run trigger ID");
const errors::Error kSourceableRequired = errors::New("sourceable is required");
const errors::Error kRunTriggerListOptionsRequired = errors::New("RunTriggerListOptions is required");
const errors::Error kBadFilterType =
    errors::New("invalid value or no value for RunTriggerType. It must be either \"inbound\" or \"outbound\"");
const errors::Error kIncludeNeedsInbound =
    errors::New("\"RunTriggerType\" must be \"inbound\" when requesting \"include\" query params");

// The older form of the source, from the choice, unless it was decoded
// itself.
void fillSourceable(RunTrigger& t) {
  // The pointer is shared, so both fields then refer to one Workspace object and a change through
  // either shows in both. A choice whose own Workspace is null leaves Sourceable null.
  if (t.Sourceable == nullptr && t.SourceableChoice != nullptr) t.Sourceable = t.SourceableChoice->Workspace;
}

errors::Error validListOptions(const RunTriggerListOptions* o) {
  // Must come first, since the next two tests dereference o.
  if (o == nullptr) return kRunTriggerListOptionsRequired;
  // The comparison is exact: an empty type and "Inbound" are both refused.
  if (o->RunTriggerType != RunTriggerInbound && o->RunTriggerType != RunTriggerOutbound) return kBadFilterType;
  // The type is one of the two by now, so this refuses just outbound with a non-empty Include;
  // outbound with none passes.
  if (!o->Include.empty() && o->RunTriggerType != RunTriggerInbound) return kIncludeNeedsInbound;
  return nullptr;
}

class runTriggers : public zve::RunTriggers {
 public:
  explicit runTriggers(const Client& c) : client(c) {}

  errors::Result<RunTrigger> Create(const context::Context& ctx, const std::string& workspaceID,
                                    RunTriggerCreateOptions options) override {
    // The ID's error wins over the check's: workspace "a/b" with no sourceable reports the
    // workspace ID. options is this call's own copy and outlives the chain, so its address and the
    // captured reference stay valid.
    return op(client, ctx, "POST", "workspaces/%s/run-triggers")
        .id(workspaceID, kBadWorkspaceID)
        .check([&]() -> errors::Error { return options.Sourceable == nullptr ? kSourceableRequired : nullptr; })
        .options(&options)
        .map([](RunTrigger& t) { fillSourceable(t); })
        .send<RunTrigger>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& runTriggerID) override {
    return op(client, ctx, "DELETE", "run-triggers/%s").id(runTriggerID, kBadRunTriggerID).send();
  }
  errors::Result<RunTriggerList> List(const context::Context& ctx, const std::string& workspaceID,
                                      const RunTriggerListOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/run-triggers")
        .id(workspaceID, kBadWorkspaceID)
        .check([&] { return validListOptions(options); })
        .options(options)
        .map([](RunTriggerList& list) {
          // The list holds shared pointers, so the triggers can be changed through a const
          // reference to the pointer. Null entries are skipped.
          for (const auto& t : list.Items) {
            if (t != nullptr) fillSourceable(*t);
          }
        })
        .send<RunTriggerList>();
  }
  errors::Result<RunTrigger> Read(const context::Context& ctx, const std::string& runTriggerID) override {
    return ReadWithOptions(ctx, runTriggerID, nullptr);
  }
  errors::Result<RunTrigger> ReadWithOptions(const context::Context& ctx, const std::string& runTriggerID,
                                             const RunTriggerReadOptions* options) override {
    return op(client, ctx, "GET", "run-triggers/%s")
        .id(runTriggerID, kBadRunTriggerID)
        .options(options)
        .map([](RunTrigger& t) { fillSourceable(t); })
        .send<RunTrigger>();
  }

  // Not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::RunTriggers> newRunTriggers(const Client& c) { return std::make_unique<runTriggers>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(RunTriggerFilterOp);

JSONAPI_TEXT_OUT_OF_LINE(RunTriggerIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(SourceableChoice, "zve.SourceableChoice", JSONAPI_FIELD(Workspace));

// Two fields read the one "sourceable" relationship, as a plain relation and as a choice by type;
// fillSourceable covers an answer that sets only the choice.
JSONAPI_RECORD_OUT_OF_LINE(RunTrigger, "zve.RunTrigger", JSONAPI_FIELD(ID, .jsonapi = "primary,run-triggers"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(SourceableName, .jsonapi = "attr,sourceable-name"),
    JSONAPI_FIELD(WorkspaceName, .jsonapi = "attr,workspace-name"),
    JSONAPI_FIELD(Sourceable, .jsonapi = "relation,sourceable"),
    JSONAPI_FIELD(SourceableChoice, .jsonapi = "polyrelation,sourceable"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,workspace"));

JSONAPI_RECORD_OUT_OF_LINE(RunTriggerList, "zve.RunTriggerList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The type lacks omitempty while Include has it, so an empty Include leaves no "include" in the
// query.
JSONAPI_RECORD_OUT_OF_LINE(RunTriggerListOptions, "zve.RunTriggerListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(RunTriggerType, .url = "filter[run-trigger][type]"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RunTriggerReadOptions, "zve.RunTriggerReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RunTriggerCreateOptions, "zve.RunTriggerCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,run-triggers"),
    JSONAPI_FIELD(Sourceable, .jsonapi = "relation,sourceable"));

}  // namespace zve
