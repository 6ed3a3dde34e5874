// The organization, project and stack names of one call, with the call's
// service client.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/client/client.h"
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
};

ExecutionContext NewExecutionContext(context::Context ctx, std::shared_ptr<client::Client> client,
                                     std::string organizationName, std::string projectName, std::string stackName);

// One "Missing flag '%s'. Alternatively, provide the ENV var '%s'" line per
// description, joined by line breaks; none for an empty list.
errors::Error missingContextError(const std::vector<NameDescription>& descriptions);

}  // namespace commands
