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
JSONAPI_DECLARE(ProjectSettingOverwrites);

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
JSONAPI_DECLARE(Project);

struct ProjectList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Project>> Items = {};
};
JSONAPI_DECLARE(ProjectList);

// An include value of project reads; the values are the caller's.
struct ProjectIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ProjectIncludeOpt);

struct ProjectListOptions : zve::ListOptions {
  std::string Name = {};
  std::string Query = {};
  // Sent only as the tag-binding filters.
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  std::vector<ProjectIncludeOpt> Include = {};
};
JSONAPI_DECLARE(ProjectListOptions);

struct ProjectReadOptions {
  std::vector<ProjectIncludeOpt> Include = {};
};
JSONAPI_DECLARE(ProjectReadOptions);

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
JSONAPI_DECLARE(ProjectCreateOptions);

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
JSONAPI_DECLARE(ProjectUpdateOptions);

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
