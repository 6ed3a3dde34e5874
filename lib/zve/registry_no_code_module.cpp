/*
 * Turns each call on the no-code module service into one HTTP request and one decoded answer. An
 * operation is a single chain: method and path pattern, the argument checks if there are any, the
 * options, and last the send. Checks take effect in the order they are chained, so the first one
 * that fails is the error the caller gets, and nothing is sent. The field tables further down map
 * the option and result structs to their names in the documents and the query.
 */
#include "lib/zve/registry_no_code_module.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/version/version.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// The related module must name its ID; the rest of it is not looked at.
errors::Error validNoCodeModuleRelation(const std::shared_ptr<RegistryModule>& module) {
  // The null test comes first because the ID is read through the pointer. A module with only its
  // name set is refused like a missing one, since the relation goes out as type and ID.
  if (module == nullptr || module->ID.empty()) return kRegistryModuleRequired;
  return nullptr;
}

class registryNoCodeModules : public zve::RegistryNoCodeModules {
 public:
  explicit registryNoCodeModules(const Client& c) : client(c) {}

  // The organization is checked before the module: with organization "a b" and no module at all,
  // the caller hears about the organization.
  errors::Result<RegistryNoCodeModule> Create(const context::Context& ctx, const std::string& organization,
                                              RegistryNoCodeModuleCreateOptions options) override {
    return op(client, ctx, "POST", "organizations/%s/no-code-modules")
        .id(organization, kBadOrganization)
        .check([&] { return validNoCodeModuleRelation(options.RegistryModule); })
        .options(&options)
        .send<RegistryNoCodeModule>();
  }
  // The module ID goes in through segment rather than id, so an empty one is not refused and gives
  // the path no-code-modules//workspaces.
  errors::Result<Workspace> CreateWorkspace(const context::Context& ctx, const std::string& noCodeModuleID,
                                            const RegistryNoCodeModuleCreateWorkspaceOptions& options) override {
    return op(client, ctx, "POST", "no-code-modules/%s/workspaces")
        .required(options.Name, kNameRequired)
        .segment(noCodeModuleID)
        .options(&options)
        .send<Workspace>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& noCodeModuleID) override {
    return op(client, ctx, "DELETE", "no-code-modules/%s").id(noCodeModuleID, kBadModuleID).send();
  }
  // The pointer is handed on as it is. Null gives a bare path, while a default-made struct still
  // gives ?Type=, so the two are different requests.
  errors::Result<RegistryNoCodeModule> Read(const context::Context& ctx, const std::string& noCodeModuleID,
                                            const RegistryNoCodeModuleReadOptions* options) override {
    return op(client, ctx, "GET", "no-code-modules/%s")
        .id(noCodeModuleID, kBadModuleID)
        .options(options)
        .send<RegistryNoCodeModule>();
  }
  // NewVersion serves only as a test of the text: its result is dropped and the caller's own
  // spelling goes into the path, so v1.2 stays v1.2. The check stands after id so that a bad
  // module ID is reported first. The two %s are filled in call order, id and then segment, so
  // those calls cannot change places.
  errors::Result<RegistryModuleVariableList> ReadVariables(
      const context::Context& ctx, const std::string& noCodeModuleID, const std::string& version,
      const RegistryNoCodeModuleReadVariablesOptions* options) override {
    return op(client, ctx, "GET", "no-code-modules/%s/versions/%s/module-variables")
        .id(noCodeModuleID, kBadModuleID)
        .check([&] { return version::NewVersion(version).ok() ? errors::Error() : kBadVersion; })
        .segment(version)
        .options(options)
        .send<RegistryModuleVariableList>();
  }
  // The module is required even when a single attribute changes. Enabled set to false is sent as
  // false; only an unset one is left out.
  errors::Result<RegistryNoCodeModule> Update(const context::Context& ctx, const std::string& noCodeModuleID,
                                              RegistryNoCodeModuleUpdateOptions options) override {
    return op(client, ctx, "PATCH", "no-code-modules/%s")
        .id(noCodeModuleID, kBadModuleID)
        .check([&] { return validNoCodeModuleRelation(options.RegistryModule); })
        .options(&options)
        .send<RegistryNoCodeModule>();
  }
  // Both IDs go in through segment, which escapes but does not refuse: workspace a/b becomes a%2Fb
  // and .. becomes %2E%2E, so each stays one path segment.
  errors::Result<WorkspaceUpgrade> UpgradeWorkspace(const context::Context& ctx, const std::string& noCodeModuleID,
                                                    const std::string& workspaceID,
                                                    RegistryNoCodeModuleUpgradeWorkspaceOptions options) override {
    return op(client, ctx, "POST", "no-code-modules/%s/workspaces/%s/upgrade")
        .segment(noCodeModuleID)
        .segment(workspaceID)
        .options(&options)
        .send<WorkspaceUpgrade>();
  }

  // A reference, not a copy: the client has to outlive this object, which the factory below hands
  // to the caller.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::RegistryNoCodeModules> newRegistryNoCodeModules(const Client& c) {
  return std::make_unique<registryNoCodeModules>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The primary field takes the resource's identifier, not its type name: a variable-options
// resource with id vo-1 decodes to Type "vo-1".
JSONAPI_RECORD_OUT_OF_LINE(NoCodeVariableOption, "zve.NoCodeVariableOption",
    JSONAPI_FIELD(Type, .jsonapi = "primary,variable-options"),
    JSONAPI_FIELD(VariableName, .jsonapi = "attr,variable-name"),
    JSONAPI_FIELD(VariableType, .jsonapi = "attr,variable-type"),
    JSONAPI_FIELD(Options, .jsonapi = "attr,options"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryNoCodeModule, "zve.RegistryNoCodeModule",
    JSONAPI_FIELD(ID, .jsonapi = "primary,no-code-modules"),
    JSONAPI_FIELD(VersionPin, .jsonapi = "attr,version-pin"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(RegistryModule, .jsonapi = "relation,registry-module"),
    JSONAPI_FIELD(VariableOptions, .jsonapi = "relation,variable-options"));

JSONAPI_TEXT_OUT_OF_LINE(RegistryNoCodeModuleIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(RegistryNoCodeModuleCreateOptions, "zve.RegistryNoCodeModuleCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,no-code-modules"),
    JSONAPI_FIELD(RegistryModule, .jsonapi = "relation,registry-module"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(VersionPin, .jsonapi = "attr,version-pin,omitempty"),
    JSONAPI_FIELD(VariableOptions, .jsonapi = "relation,variable-options,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryNoCodeModuleUpdateOptions, "zve.RegistryNoCodeModuleUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,no-code-modules"),
    JSONAPI_FIELD(RegistryModule, .jsonapi = "relation,registry-module"),
    JSONAPI_FIELD(VersionPin, .jsonapi = "attr,version-pin,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(VariableOptions, .jsonapi = "relation,variable-options,omitempty"));

// Type has no query annotation: it goes under its own name.
JSONAPI_RECORD_OUT_OF_LINE(RegistryNoCodeModuleReadOptions, "zve.RegistryNoCodeModuleReadOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,no-code-modules"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryNoCodeModuleReadVariablesOptions, "zve.RegistryNoCodeModuleReadVariablesOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,no-code-modules"));

// VariableType maps to the attribute type here, but to variable-type in NoCodeVariableOption.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleVariable, "zve.RegistryModuleVariable",
    JSONAPI_FIELD(ID, .jsonapi = "primary,registry-module-variables"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(VariableType, .jsonapi = "attr,type"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Required, .jsonapi = "attr,required"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive"),
    JSONAPI_FIELD(Options, .jsonapi = "attr,options"),
    JSONAPI_FIELD(HasGlobal, .jsonapi = "attr,has-global"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleVariableList, "zve.RegistryModuleVariableList", JSONAPI_FIELD(Items),
    JSONAPI_FIELD(Pagination));

// The optionals tell unset from empty: a Description set to the empty string and an AutoApply set
// to false are both written, while an unset SourceURL is not. Variables go out as references, so
// their keys and values stay behind.
JSONAPI_RECORD_OUT_OF_LINE(RegistryNoCodeModuleCreateWorkspaceOptions, "zve.RegistryNoCodeModuleCreateWorkspaceOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,no-code-module-workspace"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(AutoApply, .jsonapi = "attr,auto-apply,omitempty"),
    JSONAPI_FIELD(Project, .jsonapi = "relation,project,omitempty"),
    JSONAPI_FIELD(Variables, .jsonapi = "relation,vars,omitempty"),
    JSONAPI_FIELD(SourceName, .jsonapi = "attr,source-name,omitempty"),
    JSONAPI_FIELD(SourceURL, .jsonapi = "attr,source-url,omitempty"),
    JSONAPI_FIELD(ExecutionMode, .jsonapi = "attr,execution-mode,omitempty"),
    JSONAPI_FIELD(AgentPoolID, .jsonapi = "attr,agent-pool-id,omitempty"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryNoCodeModuleUpgradeWorkspaceOptions,
    "zve.RegistryNoCodeModuleUpgradeWorkspaceOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,no-code-module-workspace"),
    JSONAPI_FIELD(Variables, .jsonapi = "relation,vars,omitempty"));

// No field is tagged primary, so an answer whose resource has an empty id still decodes.
JSONAPI_RECORD_OUT_OF_LINE(WorkspaceUpgrade, "zve.WorkspaceUpgrade", JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(PlanURL, .jsonapi = "attr,plan-url"),
    JSONAPI_FIELD(Message, .jsonapi = "attr,message"));

}  // namespace zve
