/*
 * Implements the Variables service for a workspace's variables and describes its records to the
 * codec. Each operation chains its checks, path values and options onto an op and ends in send,
 * which performs the request. The two listing operations share one private helper and differ only
 * in their path.
 */
#include "lib/zve/check_errors.h"
#include "lib/zve/run.h"
#include "lib/zve/variable.h"
#include "lib/zve/workspace.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {


// Keeps a reference to the client, which must therefore outlive the service.
class variables : public zve::Variables {
 public:
  explicit variables(const Client& c) : client(c) {}

  errors::Result<Variable> Create(const context::Context& ctx, const std::string& workspaceID,
                                  const VariableCreateOptions& options) override {
    // The checks are chained in the order workspace ID, Key, Category. Category needs a check of
    // its own because it is an optional and not a string: an empty Error lets the request go on,
    // kCategoryRequired refuses it.
    return op(client, ctx, "POST", "workspaces/%s/vars")
        .id(workspaceID, kBadWorkspaceID)
        .required(options.Key, kKeyRequired)
        .check([&] { return options.Category.has_value() ? errors::Error() : kCategoryRequired; })
        .options(&options)
        .send<Variable>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& workspaceID,
                       const std::string& variableID) override {
    // The id calls fill the two %s from left to right, so the workspace has to come before the
    // variable. Swapping them would still compile, as both are strings.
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
    // Differs from List in the last path segment alone, "all-vars" in place of "vars".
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
    // Only the identifiers are checked. Unlike Create, an update may leave out Key and Category,
    // which suits a change to a single attribute.
    return op(client, ctx, "PATCH", "workspaces/%s/vars/%s")
        .id(workspaceID, kBadWorkspaceID)
        .id(variableID, kBadVariableID)
        .options(&options)
        .send<Variable>();
  }

 private:
  // The path has to contain exactly one %s, for the workspace ID. options is passed on as the
  // caller's pointer, without being read here.
  errors::Result<VariableList> list(const context::Context& ctx, std::string_view path, const std::string& workspaceID,
                                    const VariableListOptions* options) {
    return op(client, ctx, "GET", path).id(workspaceID, kBadWorkspaceID).options(options).send<VariableList>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Variables> newVariables(const Client& c) { return std::make_unique<variables>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(CategoryType);

// The Workspace member is filled from the relation called "configurable", so looking for
// "workspace" in an answer finds nothing.
JSONAPI_RECORD_OUT_OF_LINE(Variable, "zve.Variable", JSONAPI_FIELD(ID, .jsonapi = "primary,vars"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key"), JSONAPI_FIELD(Value, .jsonapi = "attr,value"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"), JSONAPI_FIELD(VEXL, .jsonapi = "attr,vexl"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive"),
    JSONAPI_FIELD(VersionID, .jsonapi = "attr,version-id"),
    JSONAPI_FIELD(Workspace, .jsonapi = "relation,configurable"));

JSONAPI_RECORD_OUT_OF_LINE(VariableList, "zve.VariableList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Adds no fields of its own; the paging keys come from the description of ListOptions.
JSONAPI_RECORD_OUT_OF_LINE(VariableListOptions, "zve.VariableListOptions", JSONAPI_BASE(ListOptions));

// Key and Category have no omitempty, in line with Create, which refuses a request without them.
// The remaining attributes are dropped when empty.
JSONAPI_RECORD_OUT_OF_LINE(VariableCreateOptions, "zve.VariableCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,vars"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key"), JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"),
    JSONAPI_FIELD(VEXL, .jsonapi = "attr,vexl,omitempty"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive,omitempty"));

// Every attribute has omitempty, so the PATCH names just what the caller set. Removing it from one
// would send that attribute with each update, even when the caller had left it alone.
JSONAPI_RECORD_OUT_OF_LINE(VariableUpdateOptions, "zve.VariableUpdateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,vars"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key,omitempty"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category,omitempty"),
    JSONAPI_FIELD(VEXL, .jsonapi = "attr,vexl,omitempty"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive,omitempty"));

}  // namespace zve
