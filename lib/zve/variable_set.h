// Variable sets: named groups of variables that an organization applies to
// chosen workspaces, projects and stacks, or to all of them (global). The
// set record with its parent, the options and documents, and the
// VariableSets service; the variables inside a set are
// variable_set_variable.h's.
//
// Example:
//   zve::VariableSetApplyToWorkspacesOptions o;
//   o.Workspaces.push_back(std::make_shared<zve::Workspace>(zve::Workspace{.ID = "ws-1"}));
//   if (auto err = client->VariableSets->ApplyToWorkspaces(ctx, "varset-1", o); !err.ok()) return err;
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/project.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/stackrecords.h"
#include "lib/zve/variable_set_variable.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// What a variable set belongs to: the field of the related resource's type
// is set.
struct Parent {
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<zve::Project> Project = {};
};
JSONAPI_DECLARE(Parent);

// Resource type "varsets".
struct VariableSet {
  std::string ID = {};
  std::string Name = {};
  std::string Description = {};
  bool Global = false;
  bool Priority = false;
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<zve::Parent> Parent = {};
  std::vector<std::shared_ptr<Workspace>> Workspaces = {};
  std::vector<std::shared_ptr<Project>> Projects = {};
  std::vector<std::shared_ptr<Stack>> Stacks = {};
  std::vector<std::shared_ptr<VariableSetVariable>> Variables = {};
};
JSONAPI_DECLARE(VariableSet);

struct VariableSetList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<VariableSet>> Items = {};
};
JSONAPI_DECLARE(VariableSetList);

// Include is always sent, also when empty.
struct VariableSetListOptions : zve::ListOptions {
  std::string Include = {};
  std::string Query = {};
};
JSONAPI_DECLARE(VariableSetListOptions);

// A related resource to include in a read; the client itself asks for
// "workspaces" and "stacks".
struct VariableSetIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(VariableSetIncludeOpt);

struct VariableSetReadOptions {
  std::vector<VariableSetIncludeOpt> Include = {};
};
JSONAPI_DECLARE(VariableSetReadOptions);

// Name is sent even when absent; Name and Global are checked by Create. An
// absent Parent writes no "parent" relation.
struct VariableSetCreateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::optional<bool> Global = {};
  std::optional<bool> Priority = {};
  std::shared_ptr<zve::Parent> Parent = {};
};
JSONAPI_DECLARE(VariableSetCreateOptions);

// Every attribute is left out when absent.
struct VariableSetUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::optional<bool> Global = {};
  std::optional<bool> Priority = {};
};
JSONAPI_DECLARE(VariableSetUpdateOptions);

// The lists of the apply and remove operations: only the IDs of the listed
// records matter, and the list itself is the request body.
struct VariableSetApplyToWorkspacesOptions {
  std::vector<std::shared_ptr<Workspace>> Workspaces = {};
};
struct VariableSetRemoveFromWorkspacesOptions {
  std::vector<std::shared_ptr<Workspace>> Workspaces = {};
};
struct VariableSetApplyToProjectsOptions {
  std::vector<std::shared_ptr<Project>> Projects = {};
};
struct VariableSetRemoveFromProjectsOptions {
  std::vector<std::shared_ptr<Project>> Projects = {};
};
struct VariableSetApplyToStacksOptions {
  std::vector<std::shared_ptr<Stack>> Stacks = {};
};
struct VariableSetRemoveFromStacksOptions {
  std::vector<std::shared_ptr<Stack>> Stacks = {};
};

// The lists that replace a set's workspaces or stacks: absent is refused,
// empty is sent. The operations send their own document in their place.
struct VariableSetUpdateWorkspacesOptions {
  std::string Type = {};
  std::optional<std::vector<std::shared_ptr<Workspace>>> Workspaces = {};
};
struct VariableSetUpdateStacksOptions {
  std::string Type = {};
  std::optional<std::vector<std::shared_ptr<Stack>>> Stacks = {};
};

// Every identifier is checked first: "invalid variable set ID" (the set),
// "invalid value for organization", "invalid value for project ID",
// "invalid value for workspace ID".
class VariableSets {
 public:
  virtual ~VariableSets() = default;
  // The apply and remove operations check every entry of their list in
  // order after the set ID: the first absent entry or entry with a bad ID
  // gives "project ID is required", "stack ID is required" or "workspace
  // ID is required". An empty list is sent.
  virtual errors::Error ApplyToProjects(const context::Context& ctx, const std::string& variableSetID,
                                        const VariableSetApplyToProjectsOptions& options) = 0;
  virtual errors::Error ApplyToStacks(const context::Context& ctx, const std::string& variableSetID,
                                      const VariableSetApplyToStacksOptions& options) = 0;
  virtual errors::Error ApplyToWorkspaces(const context::Context& ctx, const std::string& variableSetID,
                                          const VariableSetApplyToWorkspacesOptions& options) = 0;
  // options may be null: then no body is sent. Failures before sending with
  // options: "name is required" (Name absent or empty); "global flag is
  // required" (Global absent).
  virtual errors::Result<VariableSet> Create(const context::Context& ctx, const std::string& organization,
                                             const VariableSetCreateOptions* options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& variableSetID) = 0;
  // options may be null (no query at all) in the three lists.
  virtual errors::Result<VariableSetList> List(const context::Context& ctx, const std::string& organization,
                                               const VariableSetListOptions* options) = 0;
  virtual errors::Result<VariableSetList> ListForProject(const context::Context& ctx, const std::string& projectID,
                                                         const VariableSetListOptions* options) = 0;
  virtual errors::Result<VariableSetList> ListForWorkspace(const context::Context& ctx,
                                                           const std::string& workspaceID,
                                                           const VariableSetListOptions* options) = 0;
  // options may be null.
  virtual errors::Result<VariableSet> Read(const context::Context& ctx, const std::string& variableSetID,
                                           const VariableSetReadOptions* options) = 0;
  virtual errors::Error RemoveFromProjects(const context::Context& ctx, const std::string& variableSetID,
                                           const VariableSetRemoveFromProjectsOptions& options) = 0;
  virtual errors::Error RemoveFromStacks(const context::Context& ctx, const std::string& variableSetID,
                                         const VariableSetRemoveFromStacksOptions& options) = 0;
  virtual errors::Error RemoveFromWorkspaces(const context::Context& ctx, const std::string& variableSetID,
                                             const VariableSetRemoveFromWorkspacesOptions& options) = 0;
  // options may be null; the document is sent as it is, unchecked.
  virtual errors::Result<VariableSet> Update(const context::Context& ctx, const std::string& variableSetID,
                                             const VariableSetUpdateOptions* options) = 0;
  // PATCH "varsets/%s?include=stacks" with "global" false and the given
  // list. The set ID is escaped but not checked. Failure before sending:
  // "no stacks list provided" (options null or their list absent).
  virtual errors::Result<VariableSet> UpdateStacks(const context::Context& ctx, const std::string& variableSetID,
                                                   const VariableSetUpdateStacksOptions* options) = 0;
  // The same with "include=workspaces"; failure before sending: "no
  // workspaces list provided".
  virtual errors::Result<VariableSet> UpdateWorkspaces(const context::Context& ctx, const std::string& variableSetID,
                                                       const VariableSetUpdateWorkspacesOptions* options) = 0;
};

std::unique_ptr<zve::VariableSets> newVariableSets(const Client& c);

}  // namespace zve
