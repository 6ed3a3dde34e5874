// The organization, project and stack names of one call, with the call's
// service client, and their resolution through paged name lookups in the
// service into the identifier a command needs.
//
// Example:
//   auto [stackID, diag] = meta->CommandContext.ResolveStackId();
//   if (diag) diags = diags.Append(diag);  // one error: summary and why
//
// Nothing is cached: every resolver call repeats its lookups, under Ctx.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/client/client.h"
#include "internal/diagnostics/diagnostics.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace commands {

// How a missing name is described: the keys "flag" and "env".
using NameDescription = std::map<std::string, std::string>;

extern const NameDescription organizationNameDescription;  // -organization-name, ZV_STACKS_ORGANIZATION_NAME
extern const NameDescription projectNameDescription;       // -project-name, ZV_STACKS_PROJECT_NAME
extern const NameDescription stackNameDescription;         // -stack-name, ZV_STACKS_STACK_NAME

struct ExecutionContext {
  context::Context Ctx;
  std::shared_ptr<client::Client> Client;
  std::string OrganizationName;
  std::string ProjectName;
  std::string StackName;

  // True when all three names are empty.
  bool HasEmptyContext() const;
  // The missing-name error for each empty name, in the order organization,
  // project, stack; none when all are set. The argument is not used.
  errors::Error ValidateArgs(const std::vector<NameDescription>& descriptions = {}) const;

  // Each resolver gives an identifier and no diagnostic, or an empty
  // identifier and exactly one sourceless error diagnostic, under the
  // summaries "Failed to resolve stack", "Failed to resolve latest stack
  // configuration" and "Failed to resolve deployment group". Missing names
  // make no request.
  std::pair<std::string, diagnostics::DiagnosticPtr> ResolveStackId() const;
  std::pair<std::string, diagnostics::DiagnosticPtr> ResolveLatestConfigurationId() const;
  std::pair<std::string, diagnostics::DiagnosticPtr> ResolveDeploymentGroupId(const std::string& groupName) const;

 private:
  // The steps of the resolvers; a failure is reported under summary.
  std::pair<std::shared_ptr<const client::Project>, diagnostics::DiagnosticPtr> getProject(
      const std::string& summary) const;
  std::pair<std::shared_ptr<const client::Stack>, diagnostics::DiagnosticPtr> getStackByName(
      const std::string& summary) const;
  // The stack read again by id, with its latest configuration.
  std::pair<std::shared_ptr<const client::Stack>, diagnostics::DiagnosticPtr> getStackWithLatestConfig(
      const std::string& summary) const;
  // The validation, the stack with its latest configuration and that
  // configuration's id: the shared first steps of the
  // latest-configuration and deployment-group resolvers.
  std::pair<std::string, diagnostics::DiagnosticPtr> latestConfigurationId(const std::string& summary) const;
};

ExecutionContext NewExecutionContext(context::Context ctx, std::shared_ptr<client::Client> client,
                                     std::string organizationName, std::string projectName, std::string stackName);

// One "Missing flag '%s'. Alternatively, provide the ENV var '%s'" line per
// description, joined by line breaks; none for an empty list.
errors::Error missingContextError(const std::vector<NameDescription>& descriptions);

}  // namespace commands
