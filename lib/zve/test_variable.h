// The test variables of a private registry module: the variables its test
// runs get, kept in the records of workspace variables (variable.h).
//
// Example:
//   zve::RegistryModuleID mod{.Organization = "acme", .Name = "net", .Provider = "zorvath",
//                             .Namespace = "acme", .RegistryName = zve::RegistryName("private")};
//   auto v = client->TestVariables->Create(ctx, mod, {.Key = "region", .Value = "eu-1",
//                                                     .Category = zve::CategoryEnv});
#pragma once

#include <memory>
#include <string>

#include "lib/zve/records.h"
#include "lib/zve/variable.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Every operation checks the module identity first (its valid), then the
// variable ID ("invalid value for variable ID"); nothing is sent when a
// check fails.
class TestVariables {
 public:
  virtual ~TestVariables() = default;
  // Failures after the identity's: "key is required" (Key absent or
  // empty); "category is required" (Category absent).
  virtual errors::Result<Variable> Create(const context::Context& ctx, const RegistryModuleID& moduleID,
                                          VariableCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const RegistryModuleID& moduleID,
                               const std::string& variableID) = 0;
  // options may be null (no paging keys).
  virtual errors::Result<VariableList> List(const context::Context& ctx, const RegistryModuleID& moduleID,
                                            const VariableListOptions* options) = 0;
  virtual errors::Result<Variable> Read(const context::Context& ctx, const RegistryModuleID& moduleID,
                                        const std::string& variableID) = 0;
  // The document is sent as it is, unchecked.
  virtual errors::Result<Variable> Update(const context::Context& ctx, const RegistryModuleID& moduleID,
                                          const std::string& variableID, VariableUpdateOptions options) = 0;
};

std::unique_ptr<zve::TestVariables> newTestVariables(const Client& c);

}  // namespace zve
