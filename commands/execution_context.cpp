/*
 * Turns the organization, project and stack names into service identifiers through a chain of
 * lookups, each using the result of the one before. Every step returns a value with a diagnostic,
 * and a set diagnostic ends the chain and is handed up unchanged. The public resolver chooses the
 * summary and passes it down, so a failure in a shared step is still reported under the operation
 * the user asked for. ValidateArgs runs before the first request.
 */
#include "commands/execution_context.h"

#include "platform/text/format.h"

namespace commands {

const NameDescription organizationNameDescription = {{"env", "ZV_STACKS_ORGANIZATION_NAME"},
                                                     {"flag", "-organization-name"}};
const NameDescription projectNameDescription = {{"env", "ZV_STACKS_PROJECT_NAME"}, {"flag", "-project-name"}};
const NameDescription stackNameDescription = {{"env", "ZV_STACKS_STACK_NAME"}, {"flag", "-stack-name"}};

bool ExecutionContext::HasEmptyContext() const {
  return OrganizationName.empty() && ProjectName.empty() && StackName.empty();
}

errors::Error ExecutionContext::ValidateArgs(const std::vector<NameDescription>&) const {
  std::vector<NameDescription> missing;
  if (OrganizationName.empty()) missing.push_back(organizationNameDescription);
  if (ProjectName.empty()) missing.push_back(projectNameDescription);
  if (StackName.empty()) missing.push_back(stackNameDescription);
  return missingContextError(missing);
}

// Each description must hold both keys, since at() throws std::out_of_range for a missing one. The
// line break goes in front of every entry but the first, so the text does not end with one.
errors::Error missingContextError(const std::vector<NameDescription>& descriptions) {
  if (descriptions.empty()) return nullptr;
  std::string text;
  for (size_t i = 0; i < descriptions.size(); ++i) {
    if (i) text += '\n';
    text += text::Sprintf("Missing flag '%s'. Alternatively, provide the ENV var '%s'", descriptions[i].at("flag"),
                          descriptions[i].at("env"));
  }
  return errors::New(std::move(text));
}

namespace {

diagnostics::DiagnosticPtr failure(const std::string& summary, std::string detail) {
  return diagnostics::Sourceless(diagnostics::Error, summary, std::move(detail));
}

}  // namespace

// Does not check the names itself; the resolvers validate them first. On failure the project is
// null, so the diagnostic must be tested before the pointer is used.
std::pair<std::shared_ptr<const client::Project>, diagnostics::DiagnosticPtr> ExecutionContext::getProject(
    const std::string& summary) const {
  auto p = Client->GetProjectByName(Ctx, ProjectName, OrganizationName);
  if (!p.ok()) {
    return {nullptr, failure(summary, text::Sprintf("Failed to get project '%s' in organization '%s': %s", ProjectName,
                                                    OrganizationName, p.error().Text()))};
  }
  return {*p, nullptr};
}

std::pair<std::shared_ptr<const client::Stack>, diagnostics::DiagnosticPtr> ExecutionContext::getStackByName(
    const std::string& summary) const {
  auto [project, diag] = getProject(summary);
  if (diag) return {nullptr, diag};
  // The stack lookup takes the organization by name but the project by id, which is why the
  // project has to be fetched first.
  auto s = Client->GetStackByName(Ctx, OrganizationName, project->Id, StackName);
  if (!s.ok()) {
    return {nullptr, failure(summary, text::Sprintf("Failed to get stack '%s' in project '%s': %s", StackName,
                                                    project->Name, s.error().Text()))};
  }
  return {*s, nullptr};
}

std::pair<std::shared_ptr<const client::Stack>, diagnostics::DiagnosticPtr> ExecutionContext::getStackWithLatestConfig(
    const std::string& summary) const {
  auto [found, diag] = getStackByName(summary);
  if (diag) return {nullptr, diag};
  // A further request, because the record found by name is used only for its id and name; the
  // configuration is read from this one.
  auto s = Client->GetStackById(Ctx, found->Id);
  if (!s.ok()) {
    return {nullptr, failure(summary, text::Sprintf("Failed to get stack '%s': %s", found->Name, s.error().Text()))};
  }
  return {*s, nullptr};
}

std::pair<std::string, diagnostics::DiagnosticPtr> ExecutionContext::ResolveStackId() const {
  const std::string summary = "Failed to resolve stack";
  // Reports all missing names in one diagnostic, its detail holding one line for each.
  if (auto err = ValidateArgs(); !err.ok()) return {"", failure(summary, err.Text())};
  auto [stack, diag] = getStackByName(summary);
  if (diag) return {"", diag};
  return {stack->Id, nullptr};
}

std::pair<std::string, diagnostics::DiagnosticPtr> ExecutionContext::latestConfigurationId(
    const std::string& summary) const {
  if (auto err = ValidateArgs(); !err.ok()) return {"", failure(summary, err.Text())};
  auto [stack, diag] = getStackWithLatestConfig(summary);
  if (diag) return {"", diag};
  // The pointer is null for a stack that was never configured, so it must be tested before its Id
  // is read.
  if (!stack->LatestStackConfiguration) {
    return {"", failure(summary, text::Sprintf("Stack '%s' has no latest configuration", stack->Name))};
  }
  return {stack->LatestStackConfiguration->Id, nullptr};
}

std::pair<std::string, diagnostics::DiagnosticPtr> ExecutionContext::ResolveLatestConfigurationId() const {
  return latestConfigurationId("Failed to resolve latest stack configuration");
}

std::pair<std::string, diagnostics::DiagnosticPtr> ExecutionContext::ResolveDeploymentGroupId(
    const std::string& groupName) const {
  const std::string summary = "Failed to resolve deployment group";
  // Passes its own summary, so a missing stack is reported here as a failure to resolve the
  // deployment group. A successful call makes four requests: project, stack by name, stack by id,
  // group.
  auto [configID, diag] = latestConfigurationId(summary);
  if (diag) return {"", diag};
  auto g = Client->GetStackDeploymentGroupByName(Ctx, configID, groupName);
  if (!g.ok()) {
    // Uses the name from the call, since latestConfigurationId returns only an id and not the
    // stack record.
    return {"", failure(summary, text::Sprintf("Failed to get deployment group '%s' in stack '%s': %s", groupName,
                                               StackName, g.error().Text()))};
  }
  return {(*g)->Id, nullptr};
}

ExecutionContext NewExecutionContext(context::Context ctx, std::shared_ptr<client::Client> client,
                                     std::string organizationName, std::string projectName, std::string stackName) {
  // Aggregate initialization fills the fields in their declared order. The last three are all
  // strings, so reordering them in the struct would still compile but mix up the names.
  return ExecutionContext{std::move(ctx), std::move(client), std::move(organizationName), std::move(projectName),
                          std::move(stackName)};
}

}  // namespace commands
