// An organization's policy sets: named groups of policies, held by the
// service or taken from a repository, applied to every workspace of the
// organization (a global set) or to chosen workspaces and projects minus
// chosen exclusions. The PolicySets service lists, creates, reads, updates
// and deletes them and adds and removes their policies, workspaces,
// projects and exclusions. Parameters and versions have services of their
// own (policy_set_parameter.h, policy_set_version.h).
//
// Example:
//   auto policy = std::make_shared<zve::Policy>();
//   policy->ID = "pol-1";
//   zve::PolicySetCreateOptions o{.Name = "baseline", .Kind = zve::PolicyKind("opa"), .Policies = {policy}};
//   auto set = client->PolicySets->Create(ctx, "acme", o);
//   if (!set.ok()) return set.error();
//   zve::PolicySetAddWorkspacesOptions add{.Workspaces = std::vector{workspace}};
//   if (auto err = client->PolicySets->AddWorkspaces(ctx, set->ID, add); !err.ok()) return err;
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/policy.h"
#include "lib/zve/project.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;
// Described in policy_set_version.h, which includes this file: a file that
// encodes or decodes a policy set includes policy_set_version.h as well.
struct PolicySetVersion;

// A related resource to include in a read; the client names no value.
struct PolicySetIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicySetIncludeOpt);

// Resource type "policy-sets".
struct PolicySet {
  std::string ID = {};
  std::string Name = {};
  std::string Description = {};
  PolicyKind Kind = {};
  std::optional<bool> Overridable = {};
  bool Global = false;            // applies to every workspace of the organization
  std::string PoliciesPath = {};  // the repository directory that holds the policies
  int PolicyCount = 0;
  std::shared_ptr<zve::VCSRepo> VCSRepo = {};
  int WorkspaceCount = 0;
  int ProjectCount = 0;
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  bool AgentEnabled = false;
  std::string PolicyToolVersion = {};
  std::vector<std::string> PolicyUpdatePatterns = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<Workspace>> Workspaces = {};
  std::vector<std::shared_ptr<Policy>> Policies = {};
  std::shared_ptr<PolicySetVersion> NewestVersion = {};
  std::shared_ptr<PolicySetVersion> CurrentVersion = {};
  std::vector<std::shared_ptr<Workspace>> WorkspaceExclusions = {};
  std::vector<std::shared_ptr<Project>> Projects = {};
  std::vector<std::shared_ptr<Project>> ProjectExclusions = {};
};
JSONAPI_DECLARE(PolicySet);

struct PolicySetList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<PolicySet>> Items = {};
};
JSONAPI_DECLARE(PolicySetList);

// Each left out of the query when empty; several includes go as one
// "include" joined by ",".
struct PolicySetListOptions : zve::ListOptions {
  std::string Search = {};                        // "search[name]"
  PolicyKind Kind = {};                           // "filter[kind]"
  std::vector<PolicySetIncludeOpt> Include = {};  // "include"
};
JSONAPI_DECLARE(PolicySetListOptions);

struct PolicySetReadOptions {
  std::vector<PolicySetIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(PolicySetReadOptions);

// Name is always sent; Kind is left out when empty, the other attributes
// when absent (PolicyUpdatePatterns given empty is sent as []). The five
// relations name their records by ID and are left out when empty.
struct PolicySetCreateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::optional<bool> Global = {};
  PolicyKind Kind = {};
  std::optional<bool> Overridable = {};
  std::optional<bool> AgentEnabled = {};
  std::optional<std::string> PolicyToolVersion = {};
  std::optional<std::vector<std::string>> PolicyUpdatePatterns = {};
  std::optional<std::string> PoliciesPath = {};
  std::vector<std::shared_ptr<Policy>> Policies = {};
  std::shared_ptr<VCSRepoOptions> VCSRepo = {};
  std::vector<std::shared_ptr<Workspace>> Workspaces = {};
  std::vector<std::shared_ptr<Workspace>> WorkspaceExclusions = {};
  std::vector<std::shared_ptr<Project>> Projects = {};
  std::vector<std::shared_ptr<Project>> ProjectExclusions = {};
};
JSONAPI_DECLARE(PolicySetCreateOptions);

// Each left out when absent. The kind, the policies and the workspace and
// project relations change only through the relation operations.
struct PolicySetUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::optional<bool> Global = {};
  std::optional<bool> Overridable = {};
  std::optional<bool> AgentEnabled = {};
  std::optional<std::string> PolicyToolVersion = {};
  std::optional<std::vector<std::string>> PolicyUpdatePatterns = {};
  std::optional<std::string> PoliciesPath = {};
  std::shared_ptr<VCSRepoOptions> VCSRepo = {};
};
JSONAPI_DECLARE(PolicySetUpdateOptions);

// The lists of the relation operations: absent (never given) and given
// empty fail with different messages; otherwise the list is the body.
struct PolicySetAddPoliciesOptions {
  std::optional<std::vector<std::shared_ptr<Policy>>> Policies = {};
};
struct PolicySetRemovePoliciesOptions {
  std::optional<std::vector<std::shared_ptr<Policy>>> Policies = {};
};
struct PolicySetAddWorkspacesOptions {
  std::optional<std::vector<std::shared_ptr<Workspace>>> Workspaces = {};
};
struct PolicySetRemoveWorkspacesOptions {
  std::optional<std::vector<std::shared_ptr<Workspace>>> Workspaces = {};
};
struct PolicySetAddWorkspaceExclusionsOptions {
  std::optional<std::vector<std::shared_ptr<Workspace>>> WorkspaceExclusions = {};
};
struct PolicySetRemoveWorkspaceExclusionsOptions {
  std::optional<std::vector<std::shared_ptr<Workspace>>> WorkspaceExclusions = {};
};
struct PolicySetAddProjectsOptions {
  std::optional<std::vector<std::shared_ptr<Project>>> Projects = {};
};
struct PolicySetRemoveProjectsOptions {
  std::optional<std::vector<std::shared_ptr<Project>>> Projects = {};
};
struct PolicySetAddProjectExclusionsOptions {
  std::optional<std::vector<std::shared_ptr<Project>>> ProjectExclusions = {};
};
struct PolicySetRemoveProjectExclusionsOptions {
  std::optional<std::vector<std::shared_ptr<Project>>> ProjectExclusions = {};
};

// A policy set is addressed by its ID ("invalid value for policy set ID"),
// the list and Create by the organization's name ("invalid value for
// organization").
//
// The ten relation operations POST (add) or DELETE (remove)
// "policy-sets/%s/relationships/" and the relation's key, the list as a
// document of many resources in the caller's order; the answer's body is
// not read. After the set ID they check the list: policies: "policies is
// required" (absent), "must provide at least one policy" (empty);
// workspaces and workspace exclusions: "workspaces is required", "must
// provide at least one workspace"; projects and project exclusions:
// "project is required", "must provide at least one project".
class PolicySets {
 public:
  virtual ~PolicySets() = default;
  virtual errors::Error AddPolicies(const context::Context& ctx, const std::string& policySetID,
                                    const PolicySetAddPoliciesOptions& options) = 0;
  virtual errors::Error AddProjectExclusions(const context::Context& ctx, const std::string& policySetID,
                                             const PolicySetAddProjectExclusionsOptions& options) = 0;
  virtual errors::Error AddProjects(const context::Context& ctx, const std::string& policySetID,
                                    const PolicySetAddProjectsOptions& options) = 0;
  virtual errors::Error AddWorkspaceExclusions(const context::Context& ctx, const std::string& policySetID,
                                               const PolicySetAddWorkspaceExclusionsOptions& options) = 0;
  virtual errors::Error AddWorkspaces(const context::Context& ctx, const std::string& policySetID,
                                      const PolicySetAddWorkspacesOptions& options) = 0;
  // After the organization: "name is required" (absent or empty), "invalid
  // value for name" (it holds "/" or white space).
  virtual errors::Result<PolicySet> Create(const context::Context& ctx, const std::string& organization,
                                           PolicySetCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& policySetID) = 0;
  // options may be null.
  virtual errors::Result<PolicySetList> List(const context::Context& ctx, const std::string& organization,
                                             const PolicySetListOptions* options) = 0;
  // ReadWithOptions without options: no query at all.
  virtual errors::Result<PolicySet> Read(const context::Context& ctx, const std::string& policySetID) = 0;
  // options may be null.
  virtual errors::Result<PolicySet> ReadWithOptions(const context::Context& ctx, const std::string& policySetID,
                                                    const PolicySetReadOptions* options) = 0;
  virtual errors::Error RemovePolicies(const context::Context& ctx, const std::string& policySetID,
                                       const PolicySetRemovePoliciesOptions& options) = 0;
  virtual errors::Error RemoveProjectExclusions(const context::Context& ctx, const std::string& policySetID,
                                                const PolicySetRemoveProjectExclusionsOptions& options) = 0;
  virtual errors::Error RemoveProjects(const context::Context& ctx, const std::string& policySetID,
                                       const PolicySetRemoveProjectsOptions& options) = 0;
  virtual errors::Error RemoveWorkspaceExclusions(const context::Context& ctx, const std::string& policySetID,
                                                  const PolicySetRemoveWorkspaceExclusionsOptions& options) = 0;
  virtual errors::Error RemoveWorkspaces(const context::Context& ctx, const std::string& policySetID,
                                         const PolicySetRemoveWorkspacesOptions& options) = 0;
  // After the set ID: "invalid value for name" when a name is given and
  // holds "/" or white space or is empty.
  virtual errors::Result<PolicySet> Update(const context::Context& ctx, const std::string& policySetID,
                                           PolicySetUpdateOptions options) = 0;
};

std::unique_ptr<zve::PolicySets> newPolicySets(const Client& c);

}  // namespace zve
