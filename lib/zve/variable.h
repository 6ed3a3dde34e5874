// The variables of one workspace: the variable record, its list, the
// options and documents the variable service sends, and the service.
//
// Example (every page of a workspace's variables):
//   for (int page = 1;; page++) {
//     zve::VariableListOptions o{{.PageNumber = page}};
//     auto list = client->Variables->List(ctx, "ws-1", &o);
//     if (!list.ok()) return list.error();
//     use(list->Items);
//     if (page >= list->Pagination->TotalPages) break;   // a zero record: one page
//   }
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

// Described in workspace.h, which includes this file: a file that encodes or
// decodes these records includes workspace.h (or zve.h) as well.
struct Workspace;

// What a variable is to a run; values the service sends beyond the two
// named here are kept as they come.
struct CategoryType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(CategoryType);

// An input variable of the configuration.
inline const CategoryType CategoryZorvath{"zorvath"};
// An environment variable of the run.
inline const CategoryType CategoryEnv{"env"};

// Resource type "vars".
struct Variable {
  std::string ID = {};
  std::string Key = {};
  std::string Value = {};
  std::string Description = {};
  CategoryType Category = {};
  bool VEXL = false;  // the value is configuration-language text
  bool Sensitive = false;
  std::string VersionID = {};
  std::shared_ptr<zve::Workspace> Workspace = {};  // the owning workspace
};
JSONAPI_DECLARE(Variable);

struct VariableList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Variable>> Items = {};
};
JSONAPI_DECLARE(VariableList);

struct VariableListOptions : zve::ListOptions {};
JSONAPI_DECLARE(VariableListOptions);

// Key and Category are sent even when absent (and checked by Create).
struct VariableCreateOptions {
  std::string Type = {};
  std::optional<std::string> Key = {};
  std::optional<std::string> Value = {};
  std::optional<std::string> Description = {};
  std::optional<CategoryType> Category = {};
  std::optional<bool> VEXL = {};
  std::optional<bool> Sensitive = {};
};
JSONAPI_DECLARE(VariableCreateOptions);

// Every attribute is left out when absent.
struct VariableUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Key = {};
  std::optional<std::string> Value = {};
  std::optional<std::string> Description = {};
  std::optional<CategoryType> Category = {};
  std::optional<bool> VEXL = {};
  std::optional<bool> Sensitive = {};
};
JSONAPI_DECLARE(VariableUpdateOptions);

class Client;

// Every identifier is checked first: "invalid value for workspace ID", then
// "invalid value for variable ID".
class Variables {
 public:
  virtual ~Variables() = default;
  // Failures before sending, after the workspace ID: "key is required" (Key
  // absent or empty); "category is required" (Category absent).
  virtual errors::Result<Variable> Create(const context::Context& ctx, const std::string& workspaceID,
                                          const VariableCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& workspaceID,
                               const std::string& variableID) = 0;
  // The workspace's own variables; options may be null (no paging keys).
  virtual errors::Result<VariableList> List(const context::Context& ctx, const std::string& workspaceID,
                                            const VariableListOptions* options) = 0;
  // Every variable that applies to the workspace; options as for List.
  virtual errors::Result<VariableList> ListAll(const context::Context& ctx, const std::string& workspaceID,
                                               const VariableListOptions* options) = 0;
  virtual errors::Result<Variable> Read(const context::Context& ctx, const std::string& workspaceID,
                                        const std::string& variableID) = 0;
  // The document is sent as it is, unchecked.
  virtual errors::Result<Variable> Update(const context::Context& ctx, const std::string& workspaceID,
                                          const std::string& variableID, const VariableUpdateOptions& options) = 0;
};

std::unique_ptr<zve::Variables> newVariables(const Client& c);

}  // namespace zve
