// Organizations: the organization record, which many records point to (its
// name is its identifier), its permissions, capacity, entitlements and run
// queue, the options and documents, and the Organizations service, which
// also reads, sets and deletes an organization's data retention policy.
//
// Example:
//   zve::OrganizationCreateOptions o{.Name = "acme", .Email = "admin@acme.invalid"};
//   auto org = client->Organizations->Create(ctx, o);
//   if (!org.ok()) return org.error();
//   auto queue = client->Organizations->ReadRunQueue(ctx, org->Name, {{.PageSize = 50}});
//
// The records related to an organization are only declared here; a caller
// that reads one includes its header (project.h, agent_pool.h,
// hyok_configuration.h, run.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/data_retention_policy.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;
struct AgentPool;
struct HYOKConfiguration;
struct Project;
struct Run;

// Passed through as the caller or the service gives it.
struct AuthPolicyType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AuthPolicyType);

struct OrganizationPermissions {
  bool CanCreateTeam = false;
  bool CanCreateWorkspace = false;
  bool CanCreateWorkspaceMigration = false;
  bool CanDeployNoCodeModules = false;
  bool CanDestroy = false;
  bool CanManageAuditing = false;
  bool CanManageNoCodeModules = false;
  bool CanManageRunTasks = false;
  bool CanTraverse = false;
  bool CanUpdate = false;
  bool CanUpdateAPIToken = false;
  bool CanUpdateOAuth = false;
  bool CanUpdatePellix = false;
  bool CanUpdateHYOKConfiguration = false;
  bool CanViewHYOKFeatureInfo = false;
  bool CanEnableStacks = false;
  bool CanCreateProject = false;
};
JSONAPI_DECLARE(OrganizationPermissions);

// Resource type "organizations".
struct Organization {
  std::string Name = {};
  bool AssessmentsEnforced = false;
  AuthPolicyType CollaboratorAuthPolicy = {};
  bool CostEstimationEnabled = false;
  moment::Time CreatedAt = {};
  std::string DefaultExecutionMode = {};
  std::string Email = {};
  std::string ExternalID = {};
  bool IsUnified = false;
  std::string OwnersTeamSAMLRoleID = {};
  std::shared_ptr<OrganizationPermissions> Permissions = {};
  bool SAMLEnabled = false;
  bool StacksEnabled = false;
  int SessionRemember = 0;
  int SessionTimeout = 0;
  moment::Time TrialExpiresAt = {};
  bool TwoFactorConformant = false;
  bool SendPassingStatusesForUntriggeredSpeculativePlans = false;
  int RemainingTestableCount = 0;
  bool SpeculativePlanManagementEnabled = false;
  bool EnforceHYOK = false;
  std::optional<bool> UserTokensEnabled = {};  // absent when the service did not say
  bool MaxTTLEnabled = false;
  bool AggregatedCommitStatusEnabled = false;
  bool AllowForceDeleteWorkspaces = false;
  std::shared_ptr<zve::Project> DefaultProject = {};
  std::shared_ptr<zve::AgentPool> DefaultAgentPool = {};
  std::shared_ptr<zve::HYOKConfiguration> PrimaryHYOKConfiguration = {};
  // Not on the wire: the older form of DataRetentionPolicyChoice, set by
  // ReadWithOptions (and Read) only.
  std::shared_ptr<zve::DataRetentionPolicy> DataRetentionPolicy = {};
  std::shared_ptr<zve::DataRetentionPolicyChoice> DataRetentionPolicyChoice = {};
};
JSONAPI_DECLARE(Organization);

struct OrganizationList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Organization>> Items = {};
};
JSONAPI_DECLARE(OrganizationList);

// Resource type "organization-capacity": the organization's runs waiting
// and running.
struct Capacity {
  std::string Organization = {};
  int Pending = 0;
  int Running = 0;
};
JSONAPI_DECLARE(Capacity);

// Resource type "entitlement-sets": what the organization may use.
struct Entitlements {
  std::string ID = {};
  bool Agents = false;
  bool AuditLogging = false;
  bool CostEstimation = false;
  bool GlobalRunTasks = false;
  bool Operations = false;
  bool PrivateModuleRegistry = false;
  bool PrivateRunTasks = false;
  bool RunTasks = false;
  bool SSO = false;
  bool Pellix = false;
  bool StateStorage = false;
  bool Teams = false;
  bool VCSIntegrations = false;
  bool TrelvinActions = false;
  bool TrelvinTemplatesAndAddons = false;
};
JSONAPI_DECLARE(Entitlements);

// The runs of the organization's workspaces that wait or run.
struct RunQueue {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Run>> Items = {};
};
JSONAPI_DECLARE(RunQueue);

struct ReadRunQueueOptions : zve::ListOptions {};
JSONAPI_DECLARE(ReadRunQueueOptions);

struct OrganizationListOptions : zve::ListOptions {
  std::string Query = {};  // "q", left out when empty
};
JSONAPI_DECLARE(OrganizationListOptions);

struct OrganizationIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(OrganizationIncludeOpt);

struct OrganizationReadOptions {
  std::vector<OrganizationIncludeOpt> Include = {};  // "include", left out when empty
};
JSONAPI_DECLARE(OrganizationReadOptions);

// Name and Email are always sent (null when absent); every other attribute
// is left out when absent.
struct OrganizationCreateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<bool> AssessmentsEnforced = {};
  std::optional<std::string> Email = {};
  std::optional<int> SessionRemember = {};
  std::optional<int> SessionTimeout = {};
  std::optional<AuthPolicyType> CollaboratorAuthPolicy = {};
  std::optional<bool> CostEstimationEnabled = {};
  std::optional<std::string> OwnersTeamSAMLRoleID = {};
  std::optional<bool> SendPassingStatusesForUntriggeredSpeculativePlans = {};
  std::optional<bool> AggregatedCommitStatusEnabled = {};
  std::optional<bool> SpeculativePlanManagementEnabled = {};
  std::optional<bool> AllowForceDeleteWorkspaces = {};
  std::optional<std::string> DefaultExecutionMode = {};
  std::optional<bool> EnforceHYOK = {};
  std::optional<bool> StacksEnabled = {};
  std::optional<bool> RegistryMonorepoSupportEnabled = {};
  std::optional<bool> UserTokensEnabled = {};
  std::optional<bool> MaxTTLEnabled = {};
};
JSONAPI_DECLARE(OrganizationCreateOptions);

// Every attribute and the relation are left out when absent.
struct OrganizationUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<bool> AssessmentsEnforced = {};
  std::optional<std::string> Email = {};
  std::optional<int> SessionRemember = {};
  std::optional<int> SessionTimeout = {};
  std::optional<AuthPolicyType> CollaboratorAuthPolicy = {};
  std::optional<bool> CostEstimationEnabled = {};
  std::optional<std::string> OwnersTeamSAMLRoleID = {};
  std::optional<bool> SendPassingStatusesForUntriggeredSpeculativePlans = {};
  std::optional<bool> AggregatedCommitStatusEnabled = {};
  std::optional<bool> SpeculativePlanManagementEnabled = {};
  std::optional<bool> AllowForceDeleteWorkspaces = {};
  std::optional<std::string> DefaultExecutionMode = {};
  std::shared_ptr<zve::AgentPool> DefaultAgentPool = {};
  std::optional<bool> EnforceHYOK = {};
  std::optional<bool> StacksEnabled = {};
  std::optional<bool> RegistryMonorepoSupportEnabled = {};
  std::optional<bool> UserTokensEnabled = {};
  std::optional<bool> MaxTTLEnabled = {};
};
JSONAPI_DECLARE(OrganizationUpdateOptions);

// An organization is addressed by its name ("invalid value for
// organization"), escaped as one path segment.
class Organizations {
 public:
  virtual ~Organizations() = default;
  // Failures before sending, in order: "name is required" (absent or
  // empty); "invalid value for name" (not an identifier: "/", white space,
  // "." or ".."); "email is required" (absent or empty).
  virtual errors::Result<Organization> Create(const context::Context& ctx, OrganizationCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& organization) = 0;
  virtual errors::Error DeleteDataRetentionPolicy(const context::Context& ctx, const std::string& organization) = 0;
  // options may be null: no query. Nothing is checked.
  virtual errors::Result<OrganizationList> List(const context::Context& ctx,
                                                const OrganizationListOptions* options) = 0;
  // ReadWithOptions without options.
  virtual errors::Result<Organization> Read(const context::Context& ctx, const std::string& organization) = 0;
  virtual errors::Result<Capacity> ReadCapacity(const context::Context& ctx, const std::string& organization) = 0;
  // A policy of a newer kind: "error reading deprecated DataRetentionPolicy,
  // use ReadDataRetentionPolicyChoice instead".
  virtual errors::Result<zve::DataRetentionPolicy> ReadDataRetentionPolicy(const context::Context& ctx,
                                                                          const std::string& organization) = 0;
  // Reads the organization; without a policy that is all (null, no error),
  // else the policy of the kind it holds is read.
  virtual errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> ReadDataRetentionPolicyChoice(
      const context::Context& ctx, const std::string& organization) = 0;
  virtual errors::Result<Entitlements> ReadEntitlements(const context::Context& ctx,
                                                        const std::string& organization) = 0;
  virtual errors::Result<zve::RunQueue> ReadRunQueue(const context::Context& ctx, const std::string& organization,
                                                     ReadRunQueueOptions options) = 0;
  // Fills DataRetentionPolicy from the organization's choice.
  virtual errors::Result<Organization> ReadWithOptions(const context::Context& ctx, const std::string& organization,
                                                       OrganizationReadOptions options) = 0;
  virtual errors::Result<zve::DataRetentionPolicy> SetDataRetentionPolicy(const context::Context& ctx,
                                                                         const std::string& organization,
                                                                         DataRetentionPolicySetOptions options) = 0;
  virtual errors::Result<DataRetentionPolicyDeleteOlder> SetDataRetentionPolicyDeleteOlder(
      const context::Context& ctx, const std::string& organization,
      DataRetentionPolicyDeleteOlderSetOptions options) = 0;
  virtual errors::Result<DataRetentionPolicyDontDelete> SetDataRetentionPolicyDontDelete(
      const context::Context& ctx, const std::string& organization,
      DataRetentionPolicyDontDeleteSetOptions options) = 0;
  // The document is not checked; DataRetentionPolicy is left empty.
  virtual errors::Result<Organization> Update(const context::Context& ctx, const std::string& organization,
                                              OrganizationUpdateOptions options) = 0;
};

std::unique_ptr<zve::Organizations> newOrganizations(const Client& c);

}  // namespace zve
