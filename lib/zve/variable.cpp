#include "lib/zve/variable.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadWorkspaceID = errors::New("invalid value for workspace ID");
const errors::Error kBadVariableID = errors::New("invalid value for variable ID");
const errors::Error kKeyRequired = errors::New("key is required");
const errors::Error kCategoryRequired = errors::New("category is required");

class variables : public zve::Variables {
 public:
  explicit variables(const Client& c) : client(c) {}

  errors::Result<Variable> Create(const context::Context& ctx, const std::string& workspaceID,
                                  const VariableCreateOptions& options) override {
    return op(client, ctx, "POST", "workspaces/%s/vars")
        .id(workspaceID, kBadWorkspaceID)
        .required(options.Key, kKeyRequired)
        .check([&] { return options.Category.has_value() ? errors::Error() : kCategoryRequired; })
        .options(&options)
        .send<Variable>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& workspaceID,
                       const std::string& variableID) override {
    return op(client, ctx, "DELETE", "workspaces/%s/vars/%s")
        .id(workspaceID, kBadWorkspaceID)
        .id(variableID, kBadVariableID)
        .send();
  }
  errors::Result<VariableList> List(const context::Context& ctx, const std::string& workspaceID,
                                    const VariableListOptions* options) override {
    return list(ctx, "workspaces/%s/vars", workspaceID, options);
  }
  errors::Result<VariableList> ListAll(const context::Context& ctx, const std::string& workspaceID,
                                       const VariableListOptions* options) override {
    return list(ctx, "workspaces/%s/all-vars", workspaceID, options);
  }
  errors::Result<Variable> Read(const context::Context& ctx, const std::string& workspaceID,
                                const std::string& variableID) override {
    return op(client, ctx, "GET", "workspaces/%s/vars/%s")
        .id(workspaceID, kBadWorkspaceID)
        .id(variableID, kBadVariableID)
        .send<Variable>();
  }
  errors::Result<Variable> Update(const context::Context& ctx, const std::string& workspaceID,
                                  const std::string& variableID, const VariableUpdateOptions& options) override {
    return op(client, ctx, "PATCH", "workspaces/%s/vars/%s")
        .id(workspaceID, kBadWorkspaceID)
        .id(variableID, kBadVariableID)
        .options(&options)
        .send<Variable>();
  }

 private:
  errors::Result<VariableList> list(const context::Context& ctx, std::string_view path, const std::string& workspaceID,
                                    const VariableListOptions* options) {
    return op(client, ctx, "GET", path).id(workspaceID, kBadWorkspaceID).options(options).send<VariableList>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Variables> newVariables(const Client& c) { return std::make_unique<variables>(c); }

}  // namespace zve
