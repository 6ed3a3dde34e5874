/*
 * Takes a call through stages that each rely on the ones before: the argument count, one pass over
 * the arguments, the result type, the check for unknowns and the implementation. The first stage
 * that settles the outcome returns it. Marks lifted during the pass are gathered in one set, which
 * goes onto whatever value is returned, known or not.
 */
#include "platform/dynval/function.h"

#include <exception>

#include "platform/dynval/convert.h"
#include "platform/dynval/internal.h"
#include "platform/text/format.h"

namespace dynval {

namespace {

// Whether a value of type given may be passed where want is asked for: the
// same type, where the dynamic parts of want stand for any type.
bool conforms(const Type& given, const Type& want) { return detail::TypesMatch(given, want, false); }

}  // namespace

TypeFunc StaticReturnType(Type t) {
  return [t = std::move(t)](const std::vector<Value>&) -> errors::Result<Type> { return t; };
}

errors::Error NewArgError(int index, errors::Error cause) {
  return errors::Error(std::make_shared<ArgError>(index, std::move(cause)));
}

errors::Error NewArgError(int index, std::string text) { return NewArgError(index, errors::New(std::move(text))); }

Function::Function(FunctionSpec spec) : spec_(std::make_shared<const FunctionSpec>(std::move(spec))) {}

errors::Result<Value> Function::Call(std::vector<Value> args) const {
  const auto& params = spec_->Params;
  if (args.size() < params.size()) return errors::New("not enough arguments");
  if (args.size() > params.size() && !spec_->VarParam) return errors::New("too many arguments");

  MarkSet marks;
  // Only noted during the pass, so that a null or mistyped argument further on still fails the
  // call.
  bool dynamicArg = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // The count check makes sure VarParam is set once i runs past the positional parameters.
    const Parameter& p = i < params.size() ? params[i] : *spec_->VarParam;
    Value& a = args[i];
    if (a.IsNil()) return NewArgError(static_cast<int>(i), "argument must not be the empty value");
    if (!p.AllowMarked && a.ContainsMarked()) {
      auto [plain, m] = a.UnmarkDeep();
      a = std::move(plain);
      marks = marks.Union(m);
    }
    if (a.IsNull() && !p.AllowNull) return NewArgError(static_cast<int>(i), "argument must not be null");
    if (a.type().IsDynamic()) {
      if (!p.AllowDynamicType) dynamicArg = true;
      continue;
    }
    if (!conforms(a.type(), p.Type)) return NewArgError(static_cast<int>(i), MismatchMessage(a.type(), p.Type));
  }
  if (dynamicArg) return DynamicVal().WithMarks(marks);

  // Without a TypeFunc the result type is the dynamic one, which any returned type conforms to.
  auto retType = spec_->Type ? spec_->Type(args) : errors::Result<Type>(DynamicPseudoType());
  if (!retType.ok()) return retType.error();
  // Needs a pass of its own, since the unknown it returns takes its type from retType, found from
  // all the arguments.
  for (size_t i = 0; i < args.size(); ++i) {
    const Parameter& p = i < params.size() ? params[i] : *spec_->VarParam;
    if (!args[i].IsKnown() && !p.AllowUnknown) return UnknownVal(*retType).WithMarks(marks);
  }

  // Stands as the outcome when the spec has no Impl.
  errors::Result<Value> result = errors::New("the function has no implementation");
  if (spec_->Impl) {
    try {
      result = spec_->Impl(args, *retType);
    } catch (const std::exception& e) {
      return errors::New(text::Sprintf("the function's implementation failed: %s", e.what()));
    }
  }
  if (!result.ok()) return result;
  if (result->IsNil()) return errors::New("the function's implementation returned no value");
  // A result of dynamic type passes whatever retType is.
  if (!conforms(result->type(), *retType) && !result->type().IsDynamic()) {
    return errors::New(text::Sprintf("the function's implementation returned a value of type %s, not %s",
                                     result->type().FriendlyName(), retType->FriendlyName()));
  }
  return result->WithMarks(marks);
}

}  // namespace dynval
