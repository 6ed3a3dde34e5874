// Functions that an evaluation context offers to function calls.
//
// A function has an ordered list of positional parameters and at most one
// variadic parameter; each parameter has a name, a type and four
// permissions. The implementation receives the argument values after the
// permissions have been applied by whoever calls it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynval/value.h"
#include "platform/errors/errors.h"

namespace vexl {

struct Parameter {
  std::string Name;
  std::string Description;
  dynval::Type Type;
  bool AllowNull = false;
  bool AllowUnknown = false;
  bool AllowDynamicType = false;
  bool AllowMarked = false;
};

using FunctionImpl = std::function<errors::Result<dynval::Value>(const std::vector<dynval::Value>& args)>;

struct FunctionSpec {
  std::string Description;
  std::vector<Parameter> Params;
  std::optional<Parameter> VarParam;
  dynval::Type Type;  // the result type
  FunctionImpl Impl;
};

// Functions are shared and never changed once made.
using Function = std::shared_ptr<const FunctionSpec>;

}  // namespace vexl
