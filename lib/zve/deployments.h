// The services of what happens after a configuration was accepted: the
// deployments of a stack, the deployment groups of a configuration, their
// runs and steps, stack diagnostics and stack states.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/stackrecords.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"

namespace zve {

// A forward declaration is enough, since this header only uses references to the client.
class Client;

// Resource type "stack-deployments".
struct StackDeployment {
  std::string ID = {};
  std::string Name = {};
  // The zve:: prefix keeps the type apart from the member of the same name. The same holds for the
  // other members named after their type.
  std::shared_ptr<zve::Stack> Stack = {};
  // A pointer, so it can be null; test it before use.
  std::shared_ptr<zve::StackDeploymentRun> LatestDeploymentRun = {};
};
JSONAPI_DECLARE(StackDeployment);

// Defines a list record and its codec description together, so such a type needs no entry in the
// .cpp file. #LIST turns the name into text: ZVE_LIST(StackDeploymentList, StackDeployment)
// registers "zve.StackDeploymentList". Items holds pointers to the records.
#define ZVE_LIST(LIST, ITEM)                                                         \
  struct LIST {                                                                      \
    std::shared_ptr<zve::Pagination> Pagination = {};                                \
    std::vector<std::shared_ptr<ITEM>> Items = {};                                   \
  };                                                                                 \
  JSONAPI_RECORD(LIST, "zve." #LIST, JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items))
// Defines list options that add nothing to ListOptions. Each list still gets a type of its own, so
// a pointer to the options of one list does not convert to those of another. Options with further
// fields have to be written out by hand.
#define ZVE_LIST_OPTIONS(OPTS)  \
  struct OPTS : zve::ListOptions {}; \
  JSONAPI_RECORD(OPTS, "zve." #OPTS, JSONAPI_BASE(ListOptions))

ZVE_LIST(StackDeploymentList, StackDeployment);
ZVE_LIST_OPTIONS(StackDeploymentListOptions);
ZVE_LIST(StackDeploymentGroupList, StackDeploymentGroup);
ZVE_LIST_OPTIONS(StackDeploymentGroupListOptions);

// Has no codec description, because it is never encoded as a whole: Rerun reads the names from it
// and builds the query. At least one name is required.
struct StackDeploymentGroupRerunOptions {
  std::vector<std::string> Deployments = {};
};

// The query of a rerun: the deployment names joined with ",".
struct DeploymentQueryParams {
  std::string Deployments = {};
};
JSONAPI_DECLARE(DeploymentQueryParams);

// How many deployments of a group are in each state. The counts are separate fields with no total
// beside them, so a caller who needs one has to add them up.
struct StackDeploymentGroupStatusCounts {
  int Pending = 0;
  int PreDeploying = 0;
  // Read from the attribute "pending-operator", which lacks the prefix this name has.
  int PreDeployingPendingOperator = 0;
  int AcquiringLock = 0;
  int Deploying = 0;
  int Succeeded = 0;
  int Failed = 0;
  int Abandoned = 0;
};
JSONAPI_DECLARE(StackDeploymentGroupStatusCounts);

// Resource type "stack-deployment-group-summaries".
struct StackDeploymentGroupSummary {
  std::string ID = {};
  std::string Name = {};
  // Kept as plain text, so a status value unknown to this client still gets through.
  std::string Status = {};
  // Null until filled in, so test it before reading a count.
  std::shared_ptr<StackDeploymentGroupStatusCounts> StatusCounts = {};
  std::shared_ptr<zve::StackDeploymentGroup> StackDeploymentGroup = {};
};
JSONAPI_DECLARE(StackDeploymentGroupSummary);
ZVE_LIST(StackDeploymentGroupSummaryList, StackDeploymentGroupSummary);
ZVE_LIST_OPTIONS(StackDeploymentGroupSummaryListOptions);

// A related resource to include in the answer. The type can hold any text; ReadWithOptions is
// where values are restricted, to "stack-deployment-group".
struct SDRIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(SDRIncludeOpt);

ZVE_LIST(StackDeploymentRunList, StackDeploymentRun);
// Written out rather than made with ZVE_LIST_OPTIONS, because it adds a field to the paging ones.
struct StackDeploymentRunListOptions : zve::ListOptions {
  std::vector<SDRIncludeOpt> Include = {};
};
JSONAPI_DECLARE(StackDeploymentRunListOptions);
// Does not derive from ListOptions: a single run has no pages.
struct StackDeploymentRunReadOptions {
  std::vector<SDRIncludeOpt> Include = {};
};
JSONAPI_DECLARE(StackDeploymentRunReadOptions);

ZVE_LIST(StackDeploymentStepList, StackDeploymentStep);
ZVE_LIST_OPTIONS(StackDeploymentStepsListOptions);

// Resource type "stack-states".
struct StackState {
  std::string ID = {};
  int Generation = 0;
  std::string Status = {};
  std::string Deployment = {};
  // Held by value, unlike the relations below, as the components arrive inside the state's own
  // attributes.
  std::vector<StackComponent> Components = {};
  bool IsCurrent = false;
  int ResourceInstanceCount = 0;
  // Both relations can be null.
  std::shared_ptr<zve::Stack> Stack = {};
  std::shared_ptr<zve::StackDeploymentRun> StackDeploymentRun = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(StackState);
ZVE_LIST(StackStateList, StackState);
ZVE_LIST_OPTIONS(StackStateListOptions);

#undef ZVE_LIST
#undef ZVE_LIST_OPTIONS

using Body = std::shared_ptr<http::ReadCloser>;

class StackDeployments {
 public:
  // Needed because the factories return a unique_ptr to the interface, which deletes the
  // implementation through this base. This applies to each interface below.
  virtual ~StackDeployments() = default;
  virtual errors::Result<StackDeploymentList> List(const context::Context& ctx, const std::string& stackID,
                                                   const StackDeploymentListOptions* options) = 0;
};

class StackDeploymentGroups {
 public:
  virtual ~StackDeploymentGroups() = default;
  // options may be null, which means default options.
  virtual errors::Result<StackDeploymentGroupList> List(const context::Context& ctx, const std::string& configID,
                                                        const StackDeploymentGroupListOptions* options) = 0;
  // Finds a group by its configuration and name; Read takes the group's own ID and needs no
  // configuration.
  virtual errors::Result<StackDeploymentGroup> ReadByName(const context::Context& ctx, const std::string& configID,
                                                          const std::string& name) = 0;
  virtual errors::Result<StackDeploymentGroup> Read(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Error ApproveAllPlans(const context::Context& ctx, const std::string& id) = 0;
  // Null options, or options without a name, give the error "no deployments specified for rerun".
  // There is no shorthand for rerunning the whole group.
  virtual errors::Error Rerun(const context::Context& ctx, const std::string& id,
                              const StackDeploymentGroupRerunOptions* options) = 0;
};

class StackDeploymentGroupSummaries {
 public:
  virtual ~StackDeploymentGroupSummaries() = default;
  // options may be null here too, with the same meaning as for the groups.
  virtual errors::Result<StackDeploymentGroupSummaryList> List(
      const context::Context& ctx, const std::string& configID,
      const StackDeploymentGroupSummaryListOptions* options) = 0;
};

class StackDeploymentRuns {
 public:
  virtual ~StackDeploymentRuns() = default;
  virtual errors::Result<StackDeploymentRunList> List(const context::Context& ctx, const std::string& groupID,
                                                      const StackDeploymentRunListOptions* options) = 0;
  virtual errors::Result<StackDeploymentRun> Read(const context::Context& ctx, const std::string& id) = 0;
  // Like Read, but can ask for related resources. options may be null; an include value other than
  // "stack-deployment-group" gives an error that names it.
  virtual errors::Result<StackDeploymentRun> ReadWithOptions(const context::Context& ctx, const std::string& id,
                                                             const StackDeploymentRunReadOptions* options) = 0;
  // Approves a single run, where StackDeploymentGroups has the call for a group.
  virtual errors::Error ApproveAllPlans(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Error Cancel(const context::Context& ctx, const std::string& id) = 0;
};

class StackDeploymentSteps {
 public:
  virtual ~StackDeploymentSteps() = default;
  virtual errors::Result<StackDeploymentStepList> List(const context::Context& ctx, const std::string& runID,
                                                       const StackDeploymentStepsListOptions* options) = 0;
  virtual errors::Result<StackDeploymentStep> Read(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Error Advance(const context::Context& ctx, const std::string& id) = 0;
  // The ID is that of a step. To read or acknowledge one of the diagnostics found, use
  // StackDiagnostics with the diagnostic's own ID.
  virtual errors::Result<StackDiagnosticsList> Diagnostics(const context::Context& ctx, const std::string& id) = 0;
  // The open body of the artifact, for the caller to read and close.
  virtual errors::Result<Body> Artifacts(const context::Context& ctx, const std::string& id,
                                         const std::string& name) = 0;
};

class StackDiagnostics {
 public:
  virtual ~StackDiagnostics() = default;
  virtual errors::Result<StackDiagnostic> Read(const context::Context& ctx, const std::string& id) = 0;
  // Returns just the error. A caller who wants the updated diagnostic has to Read it afterwards.
  virtual errors::Error Acknowledge(const context::Context& ctx, const std::string& id) = 0;
};

class StackStates {
 public:
  virtual ~StackStates() = default;
  virtual errors::Result<StackStateList> List(const context::Context& ctx, const std::string& stackID,
                                              const StackStateListOptions* options) = 0;
  virtual errors::Result<StackState> Read(const context::Context& ctx, const std::string& id) = 0;
  // The open body of the description.
  virtual errors::Result<Body> Description(const context::Context& ctx, const std::string& id) = 0;
};

// The services made here keep a reference to c, so the client must stay alive as long as they are
// used.
std::unique_ptr<zve::StackDeployments> newStackDeployments(const Client& c);
std::unique_ptr<zve::StackDeploymentGroups> newStackDeploymentGroups(const Client& c);
std::unique_ptr<zve::StackDeploymentGroupSummaries> newStackDeploymentGroupSummaries(const Client& c);
std::unique_ptr<zve::StackDeploymentRuns> newStackDeploymentRuns(const Client& c);
std::unique_ptr<zve::StackDeploymentSteps> newStackDeploymentSteps(const Client& c);
std::unique_ptr<zve::StackDiagnostics> newStackDiagnostics(const Client& c);
std::unique_ptr<zve::StackStates> newStackStates(const Client& c);

}  // namespace zve
