// Agent pools: an organization's pools of agents with the workspaces and
// projects allowed to use them, the documents that create and update one
// (three of them replace one relation list each) and the AgentPools
// service. Workspaces, projects, stacks and key configurations point to a
// pool.
//
// Example (no workspace may use the pool any longer):
//   zve::AgentPoolAllowedWorkspacesUpdateOptions o;   // an empty list is sent as one
//   auto pool = client->AgentPools->UpdateAllowedWorkspaces(ctx, "apool-1", o);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;
struct HYOKConfiguration;
struct Project;
struct Workspace;

// Resource type "agent-pools".
struct AgentPool {
  std::string ID = {};
  std::string Name = {};
  int AgentCount = 0;
  bool OrganizationScoped = false;
  moment::Time CreatedAt = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<HYOKConfiguration>> HYOKConfigurations = {};
  std::vector<std::shared_ptr<Workspace>> Workspaces = {};
  std::vector<std::shared_ptr<Workspace>> AllowedWorkspaces = {};
  std::vector<std::shared_ptr<Project>> AllowedProjects = {};
  std::vector<std::shared_ptr<Workspace>> ExcludedWorkspaces = {};
};
JSONAPI_DECLARE(AgentPool);

struct AgentPoolList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AgentPool>> Items = {};
};
JSONAPI_DECLARE(AgentPoolList);

// A related resource to include in an answer; the caller's texts go out as
// they are.
struct AgentPoolIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AgentPoolIncludeOpt);

// Every key is left out when empty.
struct AgentPoolListOptions : zve::ListOptions {
  std::vector<AgentPoolIncludeOpt> Include = {};
  std::string Query = {};
  std::string AllowedWorkspacesName = {};
  std::string AllowedProjectsName = {};
  std::string Sort = {};
};
JSONAPI_DECLARE(AgentPoolListOptions);

struct AgentPoolReadOptions {
  std::vector<AgentPoolIncludeOpt> Include = {};
};
JSONAPI_DECLARE(AgentPoolReadOptions);

// Name is always written, null when absent; the rest is left out when
// absent or empty.
struct AgentPoolCreateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<bool> OrganizationScoped = {};
  std::vector<std::shared_ptr<Workspace>> AllowedWorkspaces = {};
  std::vector<std::shared_ptr<Project>> AllowedProjects = {};
  std::vector<std::shared_ptr<Workspace>> ExcludedWorkspaces = {};
};
JSONAPI_DECLARE(AgentPoolCreateOptions);

// Every member is left out when absent or empty: an empty list cannot be
// sent here (the three list updates below can).
struct AgentPoolUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<bool> OrganizationScoped = {};
  std::vector<std::shared_ptr<Workspace>> AllowedWorkspaces = {};
  std::vector<std::shared_ptr<Project>> AllowedProjects = {};
  std::vector<std::shared_ptr<Workspace>> ExcludedWorkspaces = {};
};
JSONAPI_DECLARE(AgentPoolUpdateOptions);

// The three documents that replace one list each: the list is always
// written, an empty one included, and nothing else of the pool is sent.
struct AgentPoolAllowedWorkspacesUpdateOptions {
  std::string Type = {};
  std::vector<std::shared_ptr<Workspace>> AllowedWorkspaces = {};
};
JSONAPI_DECLARE(AgentPoolAllowedWorkspacesUpdateOptions);

struct AgentPoolAllowedProjectsUpdateOptions {
  std::string Type = {};
  std::vector<std::shared_ptr<Project>> AllowedProjects = {};
};
JSONAPI_DECLARE(AgentPoolAllowedProjectsUpdateOptions);

struct AgentPoolExcludedWorkspacesUpdateOptions {
  std::string Type = {};
  std::vector<std::shared_ptr<Workspace>> ExcludedWorkspaces = {};
};
JSONAPI_DECLARE(AgentPoolExcludedWorkspacesUpdateOptions);

// Every identifier is checked first: "invalid value for organization" or
// "invalid value for agent pool ID".
class AgentPools {
 public:
  virtual ~AgentPools() = default;
  // Then "name is required" (Name absent or empty) and "invalid value for
  // name" (Name not an identifier, as "my pool").
  virtual errors::Result<AgentPool> Create(const context::Context& ctx, const std::string& organization,
                                           const AgentPoolCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& agentPoolID) = 0;
  // options may be null.
  virtual errors::Result<AgentPoolList> List(const context::Context& ctx, const std::string& organization,
                                             const AgentPoolListOptions* options) = 0;
  virtual errors::Result<AgentPool> Read(const context::Context& ctx, const std::string& agentPoolID) = 0;
  // options may be null.
  virtual errors::Result<AgentPool> ReadWithOptions(const context::Context& ctx, const std::string& agentPoolID,
                                                    const AgentPoolReadOptions* options) = 0;
  // Then "invalid value for name" for a given Name that is not an
  // identifier; an absent Name passes.
  virtual errors::Result<AgentPool> Update(const context::Context& ctx, const std::string& agentPoolID,
                                           const AgentPoolUpdateOptions& options) = 0;
  virtual errors::Result<AgentPool> UpdateAllowedProjects(const context::Context& ctx, const std::string& agentPoolID,
                                                          const AgentPoolAllowedProjectsUpdateOptions& options) = 0;
  virtual errors::Result<AgentPool> UpdateAllowedWorkspaces(const context::Context& ctx,
                                                            const std::string& agentPoolID,
                                                            const AgentPoolAllowedWorkspacesUpdateOptions& options) = 0;
  virtual errors::Result<AgentPool> UpdateExcludedWorkspaces(
      const context::Context& ctx, const std::string& agentPoolID,
      const AgentPoolExcludedWorkspacesUpdateOptions& options) = 0;
};

std::unique_ptr<zve::AgentPools> newAgentPools(const Client& c);

}  // namespace zve
