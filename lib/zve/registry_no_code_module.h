// The no-code settings of a registry module: which version is pinned,
// whether no-code provisioning is on and which values the module's
// variables may take; a version's variables; and the workspaces
// provisioned from such a module, made and upgraded through the
// RegistryNoCodeModules service.
//
// Example:
//   zve::RegistryNoCodeModuleCreateOptions o{.RegistryModule = module, .Enabled = true, .VersionPin = "1.2.0"};
//   auto nc = client->RegistryNoCodeModules->Create(ctx, "acme", o);
//   if (!nc.ok()) return nc.error();
//   auto ws = client->RegistryNoCodeModules->CreateWorkspace(ctx, nc->ID, {.Name = "net-prod"});
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/project.h"
#include "lib/zve/registry_module.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/variable.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "variable-options": the values offered for one variable
// of a no-code module. Its identifier member is Type.
struct NoCodeVariableOption {
  std::string Type = {};
  std::string VariableName = {};
  std::string VariableType = {};
  std::vector<std::string> Options = {};
};
JSONAPI_DECLARE(NoCodeVariableOption);

// Resource type "no-code-modules".
struct RegistryNoCodeModule {
  std::string ID = {};
  std::string VersionPin = {};
  bool Enabled = false;
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<zve::RegistryModule> RegistryModule = {};
  std::vector<std::shared_ptr<NoCodeVariableOption>> VariableOptions = {};
};
JSONAPI_DECLARE(RegistryNoCodeModule);

// A related resource to include in a no-code module read.
struct RegistryNoCodeModuleIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RegistryNoCodeModuleIncludeOpt);

// RegistryModule is required (by its ID); the others are left out when
// empty or absent.
struct RegistryNoCodeModuleCreateOptions {
  std::string Type = {};
  std::shared_ptr<zve::RegistryModule> RegistryModule = {};
  std::optional<bool> Enabled = {};
  std::string VersionPin = {};
  std::vector<std::shared_ptr<NoCodeVariableOption>> VariableOptions = {};
};
JSONAPI_DECLARE(RegistryNoCodeModuleCreateOptions);

struct RegistryNoCodeModuleUpdateOptions {
  std::string Type = {};
  std::shared_ptr<zve::RegistryModule> RegistryModule = {};
  std::string VersionPin = {};
  std::optional<bool> Enabled = {};
  std::vector<std::shared_ptr<NoCodeVariableOption>> VariableOptions = {};
};
JSONAPI_DECLARE(RegistryNoCodeModuleUpdateOptions);

// Type goes into the query as the parameter "Type", empty or not.
struct RegistryNoCodeModuleReadOptions {
  std::string Type = {};
  std::vector<RegistryNoCodeModuleIncludeOpt> Include = {};
};
JSONAPI_DECLARE(RegistryNoCodeModuleReadOptions);

struct RegistryNoCodeModuleReadVariablesOptions {
  std::string Type = {};
};
JSONAPI_DECLARE(RegistryNoCodeModuleReadVariablesOptions);

// Resource type "registry-module-variables": one input variable of a
// module version.
struct RegistryModuleVariable {
  std::string ID = {};
  std::string Name = {};
  std::string VariableType = {};
  std::string Description = {};
  bool Required = false;
  bool Sensitive = false;
  std::vector<std::string> Options = {};
  bool HasGlobal = false;
};
JSONAPI_DECLARE(RegistryModuleVariable);

struct RegistryModuleVariableList {
  std::vector<std::shared_ptr<RegistryModuleVariable>> Items = {};
  std::shared_ptr<zve::Pagination> Pagination = {};
};
JSONAPI_DECLARE(RegistryModuleVariableList);

// Name is always sent; every other member only when given.
struct RegistryNoCodeModuleCreateWorkspaceOptions {
  std::string Type = {};
  std::string Name = {};
  std::optional<std::string> Description = {};
  std::optional<bool> AutoApply = {};
  std::shared_ptr<zve::Project> Project = {};
  std::vector<std::shared_ptr<Variable>> Variables = {};
  std::optional<std::string> SourceName = {};
  std::optional<std::string> SourceURL = {};
  std::optional<std::string> ExecutionMode = {};
  std::optional<std::string> AgentPoolID = {};
  std::optional<std::string> ZorvathVersion = {};
};
JSONAPI_DECLARE(RegistryNoCodeModuleCreateWorkspaceOptions);

struct RegistryNoCodeModuleUpgradeWorkspaceOptions {
  std::string Type = {};
  std::vector<std::shared_ptr<Variable>> Variables = {};
};
JSONAPI_DECLARE(RegistryNoCodeModuleUpgradeWorkspaceOptions);

// The upgrade of a provisioned workspace as the service started it; the
// answer names no resource identifier.
struct WorkspaceUpgrade {
  std::string Status = {};
  std::string PlanURL = {};
  std::string Message = {};
};
JSONAPI_DECLARE(WorkspaceUpgrade);

// A no-code module is addressed by its ID ("invalid value for module ID");
// Create by the organization's name ("invalid value for organization").
class RegistryNoCodeModules {
 public:
  virtual ~RegistryNoCodeModules() = default;
  // "registry module is required" when the document names no module ID.
  virtual errors::Result<RegistryNoCodeModule> Create(const context::Context& ctx, const std::string& organization,
                                                      RegistryNoCodeModuleCreateOptions options) = 0;
  // "name is required" for an empty name; the module ID is not checked.
  virtual errors::Result<Workspace> CreateWorkspace(const context::Context& ctx, const std::string& noCodeModuleID,
                                                    const RegistryNoCodeModuleCreateWorkspaceOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& noCodeModuleID) = 0;
  // options may be null: no query at all.
  virtual errors::Result<RegistryNoCodeModule> Read(const context::Context& ctx, const std::string& noCodeModuleID,
                                                    const RegistryNoCodeModuleReadOptions* options) = 0;
  // The version's variables; "invalid value for version" for a text that
  // is no version. options may be null.
  virtual errors::Result<RegistryModuleVariableList> ReadVariables(
      const context::Context& ctx, const std::string& noCodeModuleID, const std::string& version,
      const RegistryNoCodeModuleReadVariablesOptions* options) = 0;
  // "registry module is required" after the ID's check.
  virtual errors::Result<RegistryNoCodeModule> Update(const context::Context& ctx, const std::string& noCodeModuleID,
                                                      RegistryNoCodeModuleUpdateOptions options) = 0;
  // Nothing is checked.
  virtual errors::Result<WorkspaceUpgrade> UpgradeWorkspace(const context::Context& ctx,
                                                            const std::string& noCodeModuleID,
                                                            const std::string& workspaceID,
                                                            RegistryNoCodeModuleUpgradeWorkspaceOptions options) = 0;
};

std::unique_ptr<zve::RegistryNoCodeModules> newRegistryNoCodeModules(const Client& c);

}  // namespace zve
