/*
 * Builds the requests for a module's test variables as chains: a path, the checks in the order
 * they are to fail, the options if there are any, then send, which gives the answer or the error.
 * The module identity is checked first in each chain. Calls on one variable start from a shared
 * helper that adds the variable's ID to the path and checks it.
 */
#include "lib/zve/test_variable.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

class testVariables : public zve::TestVariables {
 public:
  explicit testVariables(const Client& c) : client(c) {}

  // Key must be present and not empty, but of Category only the presence is checked, whatever
  // value it holds.
  errors::Result<Variable> Create(const context::Context& ctx, const RegistryModuleID& moduleID,
                                  VariableCreateOptions options) override {
    // testVarsPath escapes every part itself.
    return op(client, ctx, "POST", testVarsPath(moduleID))
        .check([&] { return moduleID.valid(); })
        .required(options.Key, kKeyRequired)
        .check([&] { return options.Category.has_value() ? errors::Error() : kCategoryRequired; })
        .options(&options)
        .send<Variable>();
  }

  errors::Error Delete(const context::Context& ctx, const RegistryModuleID& moduleID,
                       const std::string& variableID) override {
    return one(ctx, "DELETE", moduleID, variableID).send();
  }

  errors::Result<VariableList> List(const context::Context& ctx, const RegistryModuleID& moduleID,
                                    const VariableListOptions* options) override {
    return op(client, ctx, "GET", testVarsPath(moduleID))
        .check([&] { return moduleID.valid(); })
        .options(options)
        .send<VariableList>();
  }

  errors::Result<Variable> Read(const context::Context& ctx, const RegistryModuleID& moduleID,
                                const std::string& variableID) override {
    return one(ctx, "GET", moduleID, variableID).send<Variable>();
  }

  errors::Result<Variable> Update(const context::Context& ctx, const RegistryModuleID& moduleID,
                                  const std::string& variableID, VariableUpdateOptions options) override {
    return one(ctx, "PATCH", moduleID, variableID).options(&options).send<Variable>();
  }

 private:
  // An operation on one variable of the module, its checks made.
  Op one(const context::Context& ctx, std::string_view method, const RegistryModuleID& moduleID,
         const std::string& variableID) {
    // The identity is checked before the variable ID, which fills the %s. A failed check comes out
    // of the caller's send.
    return std::move(op(client, ctx, method, testVarsPath(moduleID) + "/%s")
                         .check([&] { return moduleID.valid(); })
                         .id(variableID, kBadVariableID));
  }

  // Held by reference, so the client must outlive this object.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::TestVariables> newTestVariables(const Client& c) { return std::make_unique<testVariables>(c); }

}  // namespace zve
