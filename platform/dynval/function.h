// Functions with parameter specifications.
//
// A function has an ordered list of positional parameters and at most one
// variadic parameter, which takes every argument beyond the positional
// ones. Each parameter has a name, a description, a type and four
// permissions; Call applies them before the implementation runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynval/value.h"
#include "platform/errors/errors.h"

namespace dynval {

struct Parameter {
  std::string Name;
  std::string Description;
  dynval::Type Type;  // the dynamic pseudo-type accepts any type
  bool AllowNull = false;
  bool AllowUnknown = false;
  bool AllowDynamicType = false;
  bool AllowMarked = false;
};

// Gives the result type for the arguments (after the permissions have been
// applied); its error fails the call.
using TypeFunc = std::function<errors::Result<Type>(const std::vector<Value>& args)>;
// Computes the result, of the type the TypeFunc gave, from the arguments.
using ImplFunc = std::function<errors::Result<Value>(const std::vector<Value>& args, const Type& retType)>;

// A TypeFunc that always gives t.
TypeFunc StaticReturnType(Type t);

struct FunctionSpec {
  std::string Description;
  std::vector<Parameter> Params;
  std::optional<Parameter> VarParam;
  TypeFunc Type;
  ImplFunc Impl;
};

// An error that blames one argument, by its zero-based index.
class ArgError : public errors::ErrorImpl {
 public:
  ArgError(int index, errors::Error cause) : Index(index), Cause(std::move(cause)) {}
  std::string Text() const override { return Cause.Text(); }
  errors::Error Unwrap() const override { return Cause; }
  std::string TypeName() const override { return "function.ArgError"; }

  int Index;
  errors::Error Cause;
};
errors::Error NewArgError(int index, errors::Error cause);
errors::Error NewArgError(int index, std::string text);

// A function; cheap to copy, never changed once made. The
// default-constructed Function is no function.
class Function {
 public:
  Function() = default;
  explicit Function(FunctionSpec spec);
  explicit operator bool() const { return spec_ != nullptr; }

  const std::string& Description() const { return spec_->Description; }
  const std::vector<Parameter>& Params() const { return spec_->Params; }
  // The variadic parameter; null when the function has none.
  const Parameter* VarParam() const { return spec_->VarParam ? &*spec_->VarParam : nullptr; }

  // Calls the function. With the parameter of each argument (the positional
  // one of its index, else the variadic one), the checks run in this order:
  //   1. the count: fewer arguments than positional parameters fail with
  //      "not enough arguments", more without a variadic parameter with
  //      "too many arguments";
  //   2. for each argument in order: when its parameter does not allow
  //      marks, its marks (all the way down) are lifted off and kept for
  //      the result; then a null argument where null is not allowed fails
  //      the call with an ArgError "argument must not be null"; then an
  //      argument of the dynamic pseudo-type where that is not allowed
  //      makes the result the wholly unknown value; then an argument whose
  //      type is not the parameter's fails with an ArgError naming the
  //      mismatch;
  //   3. the result type;
  //   4. an unknown argument where unknowns are not allowed makes the
  //      result an unknown of the result type, without running the
  //      implementation;
  //   5. the implementation.
  // So a null argument fails the call even when another argument is unknown
  // (null + an unknown number is an error). Every result, unknown ones
  // included, carries the lifted marks. An implementation that throws or
  // returns a value of another type fails the call with an ordinary error.
  errors::Result<Value> Call(std::vector<Value> args) const;

 private:
  std::shared_ptr<const FunctionSpec> spec_;
};

}  // namespace dynval
