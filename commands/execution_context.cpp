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

errors::Error missingContextError(const std::vector<NameDescription>& descriptions) {
  if (descriptions.empty()) return {};
  std::string text;
  for (size_t i = 0; i < descriptions.size(); ++i) {
    if (i) text += '\n';
    text += text::Sprintf("Missing flag '%s'. Alternatively, provide the ENV var '%s'", descriptions[i].at("flag"),
                          descriptions[i].at("env"));
  }
  return errors::New(std::move(text));
}

ExecutionContext NewExecutionContext(context::Context ctx, std::shared_ptr<client::Client> client,
                                     std::string organizationName, std::string projectName, std::string stackName) {
  return ExecutionContext{std::move(ctx), std::move(client), std::move(organizationName), std::move(projectName),
                          std::move(stackName)};
}

}  // namespace commands
