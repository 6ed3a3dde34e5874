// The fixed errors of the identifier and field checks that several services
// share; each service's own checks stay in its file. Not part of the API.
#pragma once

#include "platform/errors/errors.h"

namespace zve {

// inline gives the whole program one object per error, although many source files include this
// header; a plain const at namespace scope would make a separate copy in each of them. The text is
// what a caller gets to see, so changing it here changes it for each service that uses the
// constant.
inline const errors::Error kAtLeastOneWorkspace = errors::New("must provide at least one workspace");
// The kBad constants, from here to kBadWorkspaceID, say that a value is not acceptable. The
// Required constants further down say that it is absent, so a check has to pick the one that fits.
inline const errors::Error kBadAgentPoolID = errors::New("invalid value for agent pool ID");
inline const errors::Error kBadConfigurationVersionID = errors::New("invalid value for configuration version ID");
inline const errors::Error kBadHYOKConfigurationID = errors::New("invalid value for HYOK configuration ID");
inline const errors::Error kBadKeyID = errors::New("invalid value for key-id");
inline const errors::Error kBadModuleID = errors::New("invalid value for module ID");
inline const errors::Error kBadName = errors::New("invalid value for name");
inline const errors::Error kBadNamespace = errors::New("invalid value for namespace");
inline const errors::Error kBadOrganization = errors::New("invalid value for organization");
inline const errors::Error kBadPolicySetID = errors::New("invalid value for policy set ID");
inline const errors::Error kBadProjectID = errors::New("invalid value for project ID");
inline const errors::Error kBadProvider = errors::New("invalid value for provider");
// The only text in this list that names the accepted values, so it has to change together with
// them.
inline const errors::Error kBadRegistryName =
    errors::New("invalid value for registry-name. It must be either \"private\" or \"public\"");
inline const errors::Error kBadRunID = errors::New("invalid value for run ID");
inline const errors::Error kBadRunTaskID = errors::New("invalid value for run task ID");
inline const errors::Error kBadTaskStageID = errors::New("invalid value for task stage ID");
inline const errors::Error kBadTeamID = errors::New("invalid value for team ID");
inline const errors::Error kBadTokenID = errors::New("invalid value for token ID");
inline const errors::Error kBadVariableID = errors::New("invalid value for variable ID");
inline const errors::Error kBadVariableSetID = errors::New("invalid variable set ID");
inline const errors::Error kBadVersion = errors::New("invalid value for version");
inline const errors::Error kBadWorkspaceID = errors::New("invalid value for workspace ID");
// From here on the errors speak of something left out, with kPrivateRegistryOnly as the one
// exception.
inline const errors::Error kCategoryRequired = errors::New("category is required");
inline const errors::Error kEmailRequired = errors::New("email is required");
inline const errors::Error kKeyRequired = errors::New("key is required");
inline const errors::Error kNameRequired = errors::New("name is required");
// The text holds for the public registry only, so a check must look at the registry name before it
// returns this error.
inline const errors::Error kNamespaceRequired = errors::New("namespace is required for public registry");
inline const errors::Error kOrganizationRequired = errors::New("organization is required");
// Rejects a registry name that may be well formed but is not allowed for the operation, which sets
// it apart from kBadRegistryName.
inline const errors::Error kPrivateRegistryOnly = errors::New("only private registry is allowed");
inline const errors::Error kProjectRequired = errors::New("project is required");
inline const errors::Error kProviderRequired = errors::New("provider is required");
inline const errors::Error kRegistryModuleRequired = errors::New("registry module is required");
inline const errors::Error kTeamRequired = errors::New("team is required");
inline const errors::Error kVersionRequired = errors::New("version is required");
inline const errors::Error kWorkspaceIDRequired = errors::New("workspace ID is required");
inline const errors::Error kWorkspaceRequired = errors::New("workspace is required");
// Not the same text as kAtLeastOneWorkspace, so the two cannot be swapped where a caller or a test
// compares messages.
inline const errors::Error kWorkspacesRequired = errors::New("workspaces is required");

}  // namespace zve
