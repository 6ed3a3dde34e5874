// Workspaces: the workspace record with its nested attribute records, the
// options and documents the workspace service sends, their checks, and the
// service itself (list, create, read, update, delete, lock, VCS connection,
// SSH key, remote-state consumers, tags, tag bindings, data retention
// policy, readme).
//
// Example:
//   zve::WorkspaceReadOptions o{.Include = {"current_run"}};
//   auto ws = client->Workspaces->ReadByIDWithOptions(ctx, "ws-1", &o);
//   if (!ws.ok()) return ws.error();
//   if (ws->CurrentRun) use(ws->CurrentRun->Status);
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/agent_pool.h"
#include "lib/zve/configversions.h"
#include "lib/zve/data_retention_policy.h"
#include "lib/zve/hyok_encrypted_data_key.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/project.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/run.h"
#include "lib/zve/ssh_key.h"
#include "lib/zve/state_version.h"
#include "lib/zve/tag.h"
#include "lib/zve/team.h"
#include "lib/zve/user.h"
#include "lib/zve/variable.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;
struct Workspace;
struct WorkspaceOutputs;

// ---- nested attribute records of a workspace ----

struct WorkspaceActions {
  bool IsDestroyable = false;
};
JSONAPI_DECLARE(WorkspaceActions);

struct WorkspacePermissions {
  bool CanDestroy = false;
  bool CanForceUnlock = false;
  bool CanLock = false;
  bool CanManageRunTasks = false;
  bool CanManageHYOK = false;
  bool CanQueueApply = false;
  bool CanQueueDestroy = false;
  bool CanQueueRun = false;
  bool CanReadSettings = false;
  bool CanReadStateVersions = false;
  bool CanReadVariable = false;
  bool CanUnlock = false;
  bool CanUpdate = false;
  bool CanUpdateVariable = false;
  std::optional<bool> CanForceDelete = {};  // absent when the service does not send it
};
JSONAPI_DECLARE(WorkspacePermissions);

// Whether the workspace sets these itself instead of taking its project's
// defaults.
struct WorkspaceSettingOverwrites {
  std::optional<bool> ExecutionMode = {};
  std::optional<bool> AgentPool = {};
};
JSONAPI_DECLARE(WorkspaceSettingOverwrites);

struct VCSRepo {
  std::string Branch = {};
  std::string DisplayIdentifier = {};
  std::string Identifier = {};
  bool IngressSubmodules = false;
  std::string OAuthTokenID = {};
  std::string GHAInstallationID = {};
  std::string RepositoryHTTPURL = {};
  std::string ServiceProvider = {};
  bool Tags = false;
  std::string TagsRegex = {};
  std::string WebhookURL = {};
  std::string SourceDirectory = {};
  std::string TagPrefix = {};
};
JSONAPI_DECLARE(VCSRepo);

// The target of "locked-by": the one field of the locker's type is set.
struct LockedByChoice {
  std::shared_ptr<zve::Run> Run = {};
  std::shared_ptr<zve::User> User = {};
  std::shared_ptr<zve::Team> Team = {};
};
JSONAPI_DECLARE(LockedByChoice);

// Resource type "workspace-outputs".
struct WorkspaceOutputs {
  std::string ID = {};
  std::string Name = {};
  bool Sensitive = false;
  std::string Type = {};
  json::Value Value = {};  // any JSON value, as decoded
};
JSONAPI_DECLARE(WorkspaceOutputs);

// Where the workspace was made; the values are the service's.
struct WorkspaceSource : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(WorkspaceSource);

// ---- the workspace ----

// Resource type "workspaces".
struct Workspace {
  std::string ID = {};
  std::shared_ptr<WorkspaceActions> Actions = {};
  bool AllowDestroyPlan = false;
  bool AssessmentsEnabled = false;
  bool AutoApply = false;
  bool AutoApplyRunTrigger = false;
  jsonapi::NullableAttr<moment::Time> AutoDestroyAt = {};
  jsonapi::NullableAttr<std::string> AutoDestroyActivityDuration = {};
  bool CanQueueDestroyPlan = false;
  moment::Time CreatedAt = {};
  std::string Description = {};
  std::string Environment = {};
  std::string ExecutionMode = {};
  bool FileTriggersEnabled = false;
  bool GlobalRemoteState = false;
  bool ProjectRemoteState = false;
  bool InheritsProjectAutoDestroy = false;
  bool Locked = false;
  std::string MigrationEnvironment = {};
  std::string Name = {};
  bool NoCodeUpgradeAvailable = false;
  bool Operations = false;
  std::shared_ptr<WorkspacePermissions> Permissions = {};
  bool QueueAllRuns = false;
  bool SpeculativeEnabled = false;
  WorkspaceSource Source = {};
  std::string SourceName = {};
  std::string SourceURL = {};
  bool StructuredRunOutputEnabled = false;
  std::string ZorvathVersion = {};
  std::vector<std::string> TriggerPrefixes = {};
  std::vector<std::string> TriggerPatterns = {};
  std::shared_ptr<zve::VCSRepo> VCSRepo = {};
  std::string WorkingDirectory = {};
  moment::Time UpdatedAt = {};
  int ResourceCount = 0;
  // The service sends milliseconds. The reads of one workspace turn them
  // into the span they stand for; every other result keeps the count as
  // decoded, so 1500 reads as 1.5 s there and as 1500 ns elsewhere.
  std::chrono::nanoseconds ApplyDurationAverage = {};
  std::chrono::nanoseconds PlanDurationAverage = {};
  int PolicyCheckFailures = 0;
  int RunFailures = 0;
  int RunsCount = 0;
  std::vector<std::string> TagNames = {};
  std::shared_ptr<WorkspaceSettingOverwrites> SettingOverwrites = {};
  std::optional<bool> HYOKEnabled = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::shared_ptr<Run> CurrentRun = {};  // filled when read with the include "current_run"
  std::shared_ptr<zve::StateVersion> CurrentStateVersion = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<zve::SSHKey> SSHKey = {};
  std::vector<std::shared_ptr<WorkspaceOutputs>> Outputs = {};
  std::shared_ptr<zve::Project> Project = {};
  std::vector<std::shared_ptr<Tag>> Tags = {};
  std::shared_ptr<ConfigurationVersion> CurrentConfigurationVersion = {};
  std::shared_ptr<LockedByChoice> LockedBy = {};
  std::vector<std::shared_ptr<Variable>> Variables = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  std::vector<std::shared_ptr<EffectiveTagBinding>> EffectiveTagBindings = {};
  std::shared_ptr<zve::HYOKEncryptedDataKey> HYOKEncryptedDataKey = {};
  // Not on the wire: the older form of DataRetentionPolicyChoice, set by
  // the reads of one workspace.
  std::shared_ptr<zve::DataRetentionPolicy> DataRetentionPolicy = {};
  std::shared_ptr<zve::DataRetentionPolicyChoice> DataRetentionPolicyChoice = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(Workspace);

struct WorkspaceList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Workspace>> Items = {};
};
JSONAPI_DECLARE(WorkspaceList);

// ---- list and read options ----

// An include value of a workspace read or list; the system itself asks
// for "current_run".
struct WSIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(WSIncludeOpt);

struct WorkspaceListOptions : zve::ListOptions {
  std::string Search = {};
  std::string Tags = {};
  std::string ExcludeTags = {};
  std::string WildcardName = {};
  std::string ProjectID = {};
  std::string CurrentRunStatus = {};
  // Sent only as the tag-binding filters "filter[tagged][i][key]" and
  // "filter[tagged][i][value]".
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  std::vector<WSIncludeOpt> Include = {};
  std::string Sort = {};
};
JSONAPI_DECLARE(WorkspaceListOptions);

struct WorkspaceReadOptions {
  std::vector<WSIncludeOpt> Include = {};
};
JSONAPI_DECLARE(WorkspaceReadOptions);

struct RemoteStateConsumersListOptions : zve::ListOptions {};
JSONAPI_DECLARE(RemoteStateConsumersListOptions);

struct WorkspaceTagListOptions : zve::ListOptions {
  std::optional<std::string> Query = {};
};
JSONAPI_DECLARE(WorkspaceTagListOptions);

// ---- create and update documents ----

// Written as a plain JSON object inside "vcs-repo"; absent fields are left out.
struct VCSRepoOptions {
  std::optional<std::string> Branch = {};
  std::optional<std::string> Identifier = {};
  std::optional<bool> IngressSubmodules = {};
  std::optional<std::string> OAuthTokenID = {};
  std::optional<std::string> TagsRegex = {};
  std::optional<std::string> GHAInstallationID = {};
};
JSONAPI_DECLARE(VCSRepoOptions);

// A plain JSON object; absent fields are left out.
struct WorkspaceSettingOverwritesOptions {
  std::optional<bool> ExecutionMode = {};
  std::optional<bool> AgentPool = {};
};
JSONAPI_DECLARE(WorkspaceSettingOverwritesOptions);

// Every field but Name is left out when absent or empty; an absent Name is
// sent as null. The trigger lists may be given empty, and are then sent so.
struct WorkspaceCreateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> AgentPoolID = {};
  std::optional<bool> AllowDestroyPlan = {};
  std::optional<bool> AssessmentsEnabled = {};
  std::optional<bool> AutoApply = {};
  std::optional<bool> AutoApplyRunTrigger = {};
  jsonapi::NullableAttr<moment::Time> AutoDestroyAt = {};
  jsonapi::NullableAttr<std::string> AutoDestroyActivityDuration = {};
  std::optional<bool> InheritsProjectAutoDestroy = {};
  std::optional<std::string> Description = {};
  std::optional<std::string> ExecutionMode = {};
  std::optional<bool> FileTriggersEnabled = {};
  std::optional<bool> GlobalRemoteState = {};
  std::optional<bool> ProjectRemoteState = {};
  std::optional<std::string> MigrationEnvironment = {};
  std::optional<std::string> Name = {};
  std::optional<bool> Operations = {};
  std::optional<bool> QueueAllRuns = {};
  std::optional<bool> SpeculativeEnabled = {};
  std::optional<std::string> SourceName = {};
  std::optional<std::string> SourceURL = {};
  std::optional<bool> StructuredRunOutputEnabled = {};
  std::optional<std::string> ZorvathVersion = {};
  std::optional<std::vector<std::string>> TriggerPrefixes = {};
  std::optional<std::vector<std::string>> TriggerPatterns = {};
  std::shared_ptr<VCSRepoOptions> VCSRepo = {};
  std::optional<std::string> WorkingDirectory = {};
  std::optional<bool> HYOKEnabled = {};
  std::vector<std::shared_ptr<Tag>> Tags = {};
  std::shared_ptr<WorkspaceSettingOverwritesOptions> SettingOverwrites = {};
  std::shared_ptr<zve::Project> Project = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};

  // The first failing test, in this order: "name is required"; "invalid
  // value for name"; "operations is deprecated and cannot be specified when
  // execution mode is used"; "specifying an agent pool ID requires 'agent'
  // execution mode"; "'agent' execution mode requires an agent pool ID to be
  // specified"; then the trigger conflicts of tagRegexDefined.
  errors::Error valid() const;
};
JSONAPI_DECLARE(WorkspaceCreateOptions);

// Every field is left out when absent or empty.
struct WorkspaceUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> AgentPoolID = {};
  std::optional<bool> AllowDestroyPlan = {};
  std::optional<bool> AssessmentsEnabled = {};
  std::optional<bool> AutoApply = {};
  std::optional<bool> AutoApplyRunTrigger = {};
  jsonapi::NullableAttr<moment::Time> AutoDestroyAt = {};
  jsonapi::NullableAttr<std::string> AutoDestroyActivityDuration = {};
  std::optional<bool> InheritsProjectAutoDestroy = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::optional<std::string> ExecutionMode = {};
  std::optional<bool> FileTriggersEnabled = {};
  std::optional<bool> GlobalRemoteState = {};
  std::optional<bool> ProjectRemoteState = {};
  std::optional<bool> Operations = {};
  std::optional<bool> QueueAllRuns = {};
  std::optional<bool> SpeculativeEnabled = {};
  std::optional<bool> StructuredRunOutputEnabled = {};
  std::optional<std::string> ZorvathVersion = {};
  std::optional<std::vector<std::string>> TriggerPrefixes = {};
  std::optional<std::vector<std::string>> TriggerPatterns = {};
  std::shared_ptr<VCSRepoOptions> VCSRepo = {};
  std::optional<std::string> WorkingDirectory = {};
  std::shared_ptr<WorkspaceSettingOverwritesOptions> SettingOverwrites = {};
  std::optional<bool> HYOKEnabled = {};
  std::shared_ptr<zve::Project> Project = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};

  // The first failing test, in this order: "invalid value for name" (a
  // given name, empty included); the operations conflict; "'agent'
  // execution mode requires an agent pool ID to be specified"; then the
  // trigger conflicts of the create check. An agent pool with another
  // execution mode passes.
  errors::Error valid() const;
};
JSONAPI_DECLARE(WorkspaceUpdateOptions);

// ---- documents of the single-purpose operations ----

// No primary field: the document's "type" is the empty text.
struct WorkspaceLockOptions {
  std::optional<std::string> Reason = {};
};
JSONAPI_DECLARE(WorkspaceLockOptions);

struct WorkspaceAssignSSHKeyOptions {
  std::string Type = {};                     // leave empty
  std::optional<std::string> SSHKeyID = {};  // sent as the attribute "id"

  // "SSH key ID is required"; "invalid value for SSH key ID".
  errors::Error valid() const;
};
JSONAPI_DECLARE(WorkspaceAssignSSHKeyOptions);

// The list itself is the body.
struct WorkspaceAddTagsOptions {
  std::vector<std::shared_ptr<Tag>> Tags = {};
};
struct WorkspaceRemoveTagsOptions {
  std::vector<std::shared_ptr<Tag>> Tags = {};
};

// The list itself is the body, each workspace written whole. An absent list
// and an empty one are refused with messages of their own.
struct WorkspaceAddRemoteStateConsumersOptions {
  std::optional<std::vector<std::shared_ptr<Workspace>>> Workspaces = {};
};
struct WorkspaceRemoveRemoteStateConsumersOptions {
  std::optional<std::vector<std::shared_ptr<Workspace>>> Workspaces = {};
};
struct WorkspaceUpdateRemoteStateConsumersOptions {
  std::optional<std::vector<std::shared_ptr<Workspace>>> Workspaces = {};
};

// The list itself is the body.
struct WorkspaceAddTagBindingsOptions {
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};

// ---- the service ----

// Failures before sending, in argument order: "invalid value for
// organization", "invalid value for workspace" (a workspace name), "invalid
// value for workspace ID"; then the document's check. Every identifier is
// escaped as one path segment.
class Workspaces {
 public:
  virtual ~Workspaces() = default;

  // Also "workspaces is required" (absent list), "must provide at least one
  // workspace" (empty list).
  virtual errors::Error AddRemoteStateConsumers(const context::Context& ctx, const std::string& workspaceID,
                                                const WorkspaceAddRemoteStateConsumersOptions& options) = 0;
  // Also "TagBindings are required". A failure gives an empty list.
  virtual errors::Result<std::vector<std::shared_ptr<TagBinding>>> AddTagBindings(
      const context::Context& ctx, const std::string& workspaceID, const WorkspaceAddTagBindingsOptions& options) = 0;
  // Also "must specify at least one tag by ID or name".
  virtual errors::Error AddTags(const context::Context& ctx, const std::string& workspaceID,
                                const WorkspaceAddTagsOptions& options) = 0;
  virtual errors::Result<Workspace> AssignSSHKey(const context::Context& ctx, const std::string& workspaceID,
                                                 const WorkspaceAssignSSHKeyOptions& options) = 0;
  virtual errors::Result<Workspace> Create(const context::Context& ctx, const std::string& organization,
                                           const WorkspaceCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& organization,
                               const std::string& workspace) = 0;
  virtual errors::Error DeleteAllTagBindings(const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Error DeleteByID(const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Error DeleteDataRetentionPolicy(const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Result<Workspace> ForceUnlock(const context::Context& ctx, const std::string& workspaceID) = 0;
  // options may be null: no query.
  virtual errors::Result<WorkspaceList> List(const context::Context& ctx, const std::string& organization,
                                             const WorkspaceListOptions* options) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<EffectiveTagBinding>>> ListEffectiveTagBindings(
      const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Result<WorkspaceList> ListRemoteStateConsumers(const context::Context& ctx,
                                                                 const std::string& workspaceID,
                                                                 const RemoteStateConsumersListOptions* options) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                                   const std::string& workspaceID) = 0;
  virtual errors::Result<TagList> ListTags(const context::Context& ctx, const std::string& workspaceID,
                                           const WorkspaceTagListOptions* options) = 0;
  virtual errors::Result<Workspace> Lock(const context::Context& ctx, const std::string& workspaceID,
                                         const WorkspaceLockOptions& options) = 0;
  virtual errors::Result<Workspace> Read(const context::Context& ctx, const std::string& organization,
                                         const std::string& workspace) = 0;
  virtual errors::Result<Workspace> ReadByID(const context::Context& ctx, const std::string& workspaceID) = 0;
  // The reads of one workspace fill DataRetentionPolicy from the choice and
  // turn the duration averages from milliseconds into spans.
  virtual errors::Result<Workspace> ReadByIDWithOptions(const context::Context& ctx, const std::string& workspaceID,
                                                        const WorkspaceReadOptions* options) = 0;
  // A policy of a newer kind: "error reading deprecated DataRetentionPolicy,
  // use ReadDataRetentionPolicyChoice instead".
  virtual errors::Result<zve::DataRetentionPolicy> ReadDataRetentionPolicy(const context::Context& ctx,
                                                                           const std::string& workspaceID) = 0;
  // Null when the workspace has no policy (one request), else the policy
  // read from its link (two).
  virtual errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> ReadDataRetentionPolicyChoice(
      const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Result<Workspace> ReadWithOptions(const context::Context& ctx, const std::string& organization,
                                                    const std::string& workspace,
                                                    const WorkspaceReadOptions* options) = 0;
  // A reader over the readme's markdown; null when the service included none.
  virtual errors::Result<std::shared_ptr<io::Reader>> Readme(const context::Context& ctx,
                                                             const std::string& workspaceID) = 0;
  virtual errors::Error RemoveRemoteStateConsumers(const context::Context& ctx, const std::string& workspaceID,
                                                   const WorkspaceRemoveRemoteStateConsumersOptions& options) = 0;
  virtual errors::Error RemoveTags(const context::Context& ctx, const std::string& workspaceID,
                                   const WorkspaceRemoveTagsOptions& options) = 0;
  virtual errors::Result<Workspace> RemoveVCSConnection(const context::Context& ctx, const std::string& organization,
                                                        const std::string& workspace) = 0;
  virtual errors::Result<Workspace> RemoveVCSConnectionByID(const context::Context& ctx,
                                                            const std::string& workspaceID) = 0;
  virtual errors::Error SafeDelete(const context::Context& ctx, const std::string& organization,
                                   const std::string& workspace) = 0;
  virtual errors::Error SafeDeleteByID(const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Result<zve::DataRetentionPolicy> SetDataRetentionPolicy(const context::Context& ctx,
                                                                          const std::string& workspaceID,
                                                                          DataRetentionPolicySetOptions options) = 0;
  virtual errors::Result<DataRetentionPolicyDeleteOlder> SetDataRetentionPolicyDeleteOlder(
      const context::Context& ctx, const std::string& workspaceID,
      DataRetentionPolicyDeleteOlderSetOptions options) = 0;
  virtual errors::Result<DataRetentionPolicyDontDelete> SetDataRetentionPolicyDontDelete(
      const context::Context& ctx, const std::string& workspaceID, DataRetentionPolicyDontDeleteSetOptions options) = 0;
  virtual errors::Result<Workspace> UnassignSSHKey(const context::Context& ctx, const std::string& workspaceID) = 0;
  // A refusal while the latest state version is pending: "unable to unlock
  // workspace while state version upload is still pending".
  virtual errors::Result<Workspace> Unlock(const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Result<Workspace> Update(const context::Context& ctx, const std::string& organization,
                                           const std::string& workspace, const WorkspaceUpdateOptions& options) = 0;
  // The document is sent unchecked.
  virtual errors::Result<Workspace> UpdateByID(const context::Context& ctx, const std::string& workspaceID,
                                               const WorkspaceUpdateOptions& options) = 0;
  virtual errors::Error UpdateRemoteStateConsumers(const context::Context& ctx, const std::string& workspaceID,
                                                   const WorkspaceUpdateRemoteStateConsumersOptions& options) = 0;
};

std::unique_ptr<zve::Workspaces> newWorkspaces(const Client& c);

}  // namespace zve
