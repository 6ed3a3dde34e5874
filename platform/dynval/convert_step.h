// The machinery of conversions and unification; shared by the files of
// this package and not part of its interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynval/convert.h"
#include "platform/dynval/value.h"
#include "platform/errors/errors.h"

namespace dynval::detail {

// One step of the path from the converted value to an element, kept on the
// stack while a conversion descends; texts are made only on failure.
struct PathStep {
  enum class Kind : uint8_t { Index, Key, Attr };
  const PathStep* parent = nullptr;
  Kind kind = Kind::Index;
  int64_t index = 0;
  std::string_view key;
};

// "element 1: attribute \"a\": ", outermost step first; empty for none.
std::string PathPrefix(const PathStep* path);

class ConvStep {
 public:
  virtual ~ConvStep() = default;
  // Converts in, a value of the step's source type.
  virtual errors::Result<Value> Apply(const Value& in, const PathStep* path) const = 0;
};

using StepPtr = std::shared_ptr<const ConvStep>;

// The conversion step from in to out in the given mode; null for none.
StepPtr GetStep(const Type& in, const Type& out, bool unsafe);

// The type that all of types can be converted to in the given mode, or the
// invalid type when there is none.
Type UnifyType(const std::vector<Type>& types, bool unsafe);

}  // namespace dynval::detail
