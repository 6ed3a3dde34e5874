// Projects: an organization's groups of workspaces and stacks with their
// defaults and tag bindings, and the Projects service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/agent_pool.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/tag.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Whether a project sets these itself; also written, with these keys, in
// the create and update documents.
struct ProjectSettingOverwrites {
  std::optional<bool> ExecutionMode = {};
  std::optional<bool> AgentPool = {};
};
JSONAPI_RECORD(ProjectSettingOverwrites, "zve.ProjectSettingOverwrites",
               JSONAPI_FIELD(ExecutionMode, .jsonapi = "attr,default-execution-mode"),
               JSONAPI_FIELD(AgentPool, .jsonapi = "attr,default-agent-pool"));

// Resource type "projects".
struct Project {
  std::string ID = {};
  jsonapi::NullableAttr<std::string> AutoDestroyActivityDuration = {};
  std::string DefaultExecutionMode = {};
  std::string Description = {};
  bool IsUnified = false;
  std::string Name = {};
  std::optional<ProjectSettingOverwrites> SettingOverwrites = {};
  std::shared_ptr<zve::AgentPool> DefaultAgentPool = {};
  std::vector<std::shared_ptr<EffectiveTagBinding>> EffectiveTagBindings = {};
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_RECORD(Project, "zve.Project", JSONAPI_FIELD(ID, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
               JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode"),
               JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
               JSONAPI_FIELD(IsUnified, .jsonapi = "attr,is-unified"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites"),
               JSONAPI_FIELD(DefaultAgentPool, .jsonapi = "relation,default-agent-pool"),
               JSONAPI_FIELD(EffectiveTagBindings, .jsonapi = "relation,effective-tag-bindings"),
               JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

struct ProjectList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Project>> Items = {};
};
JSONAPI_RECORD(ProjectList, "zve.ProjectList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// An include value of project reads; the values are the caller's.
struct ProjectIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(ProjectIncludeOpt);

struct ProjectListOptions : zve::ListOptions {
  std::string Name = {};
  std::string Query = {};
  // Sent only as the tag-binding filters.
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  std::vector<ProjectIncludeOpt> Include = {};
};
JSONAPI_RECORD(ProjectListOptions, "zve.ProjectListOptions", JSONAPI_BASE(ListOptions),
               JSONAPI_FIELD(Name, .url = "filter[names],omitempty"), JSONAPI_FIELD(Query, .url = "q,omitempty"),
               JSONAPI_FIELD(TagBindings, .url = "-"), JSONAPI_FIELD(Include, .url = "include,omitempty"));

struct ProjectReadOptions {
  std::vector<ProjectIncludeOpt> Include = {};
};
JSONAPI_RECORD(ProjectReadOptions, "zve.ProjectReadOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

struct ProjectCreateOptions {
  std::string Type = {};
  std::string Name = {};
  std::optional<std::string> Description = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  jsonapi::NullableAttr<std::string> AutoDestroyActivityDuration = {};
  std::optional<std::string> DefaultExecutionMode = {};
  std::optional<std::string> DefaultAgentPoolID = {};
  std::optional<ProjectSettingOverwrites> SettingOverwrites = {};

  // Failure: "name is required".
  errors::Error valid() const;
};
JSONAPI_RECORD(ProjectCreateOptions, "zve.ProjectCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
               JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"),
               JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
               JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode,omitempty"),
               JSONAPI_FIELD(DefaultAgentPoolID, .jsonapi = "attr,default-agent-pool-id,omitempty"),
               JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites,omitempty"));

struct ProjectUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Description = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  jsonapi::NullableAttr<std::string> AutoDestroyActivityDuration = {};
  std::optional<std::string> DefaultExecutionMode = {};
  std::optional<std::string> DefaultAgentPoolID = {};
  std::optional<ProjectSettingOverwrites> SettingOverwrites = {};
};
JSONAPI_RECORD(ProjectUpdateOptions, "zve.ProjectUpdateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
               JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
               JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"),
               JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
               JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode,omitempty"),
               JSONAPI_FIELD(DefaultAgentPoolID, .jsonapi = "attr,default-agent-pool-id,omitempty"),
               JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites,omitempty"));

struct ProjectAddTagBindingsOptions {
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};

class Projects {
 public:
  virtual ~Projects() = default;
  // PATCH "projects/%s/tag-bindings". Failures before sending: "invalid
  // value for project ID"; "TagBindings are required".
  virtual errors::Result<std::vector<std::shared_ptr<TagBinding>>> AddTagBindings(
      const context::Context& ctx, const std::string& projectID, const ProjectAddTagBindingsOptions& options) = 0;
  // Failures before sending: "invalid value for organization"; "name is required".
  virtual errors::Result<Project> Create(const context::Context& ctx, const std::string& organization,
                                         const ProjectCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& projectID) = 0;
  // Removes every tag binding of the project.
  virtual errors::Error DeleteAllTagBindings(const context::Context& ctx, const std::string& projectID) = 0;
  // options may be null; their TagBindings become the tag-binding filters.
  virtual errors::Result<ProjectList> List(const context::Context& ctx, const std::string& organization,
                                           const ProjectListOptions* options) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<EffectiveTagBinding>>> ListEffectiveTagBindings(
      const context::Context& ctx, const std::string& projectID) = 0;
  virtual errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                                   const std::string& projectID) = 0;
  virtual errors::Result<Project> Read(const context::Context& ctx, const std::string& projectID) = 0;
  virtual errors::Result<Project> ReadWithOptions(const context::Context& ctx, const std::string& projectID,
                                                  ProjectReadOptions options) = 0;
  virtual errors::Result<Project> Update(const context::Context& ctx, const std::string& projectID,
                                         ProjectUpdateOptions options) = 0;
};

std::unique_ptr<zve::Projects> newProjects(const Client& c);

}  // namespace zve
