// The variables inside one variable set: the record, its list, the
// documents that create and update one, and the VariableSetVariables
// service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/variable.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Described in variable_set.h, which includes this file: a file that
// encodes or decodes these records includes variable_set.h (or zve.h) as
// well.
struct VariableSet;

// Resource type "vars".
struct VariableSetVariable {
  std::string ID = {};
  std::string Key = {};
  std::string Value = {};
  std::string Description = {};
  CategoryType Category = {};
  bool VEXL = false;  // the value is configuration-language text
  bool Sensitive = false;
  std::string VersionID = {};
  std::shared_ptr<zve::VariableSet> VariableSet = {};
};
JSONAPI_DECLARE(VariableSetVariable);

struct VariableSetVariableList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<VariableSetVariable>> Items = {};
};
JSONAPI_DECLARE(VariableSetVariableList);

struct VariableSetVariableListOptions : zve::ListOptions {};
JSONAPI_DECLARE(VariableSetVariableListOptions);

// Key and Category are sent even when absent (and checked by Create).
struct VariableSetVariableCreateOptions {
  std::string Type = {};
  std::optional<std::string> Key = {};
  std::optional<std::string> Value = {};
  std::optional<std::string> Description = {};
  std::optional<CategoryType> Category = {};
  std::optional<bool> VEXL = {};
  std::optional<bool> Sensitive = {};
};
JSONAPI_DECLARE(VariableSetVariableCreateOptions);

// Every attribute is left out when absent; a variable's category cannot
// change.
struct VariableSetVariableUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Key = {};
  std::optional<std::string> Value = {};
  std::optional<std::string> Description = {};
  std::optional<bool> VEXL = {};
  std::optional<bool> Sensitive = {};
};
JSONAPI_DECLARE(VariableSetVariableUpdateOptions);

// Every identifier is checked first: "invalid variable set ID", then
// "invalid value for variable ID".
class VariableSetVariables {
 public:
  virtual ~VariableSetVariables() = default;
  // options may be null: then nothing beyond the set ID is checked and no
  // body is sent. Failures before sending with options: "key is required"
  // (Key absent or empty); "category is required" (Category absent).
  virtual errors::Result<VariableSetVariable> Create(const context::Context& ctx, const std::string& variableSetID,
                                                     const VariableSetVariableCreateOptions* options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& variableSetID,
                               const std::string& variableID) = 0;
  // options may be null.
  virtual errors::Result<VariableSetVariableList> List(const context::Context& ctx, const std::string& variableSetID,
                                                       const VariableSetVariableListOptions* options) = 0;
  virtual errors::Result<VariableSetVariable> Read(const context::Context& ctx, const std::string& variableSetID,
                                                   const std::string& variableID) = 0;
  // options may be null; the document is sent as it is, unchecked.
  virtual errors::Result<VariableSetVariable> Update(const context::Context& ctx, const std::string& variableSetID,
                                                     const std::string& variableID,
                                                     const VariableSetVariableUpdateOptions* options) = 0;
};

std::unique_ptr<zve::VariableSetVariables> newVariableSetVariables(const Client& c);

}  // namespace zve
