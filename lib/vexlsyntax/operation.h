// The operators of the native syntax and the binary precedence table that
// the parser and the operator nodes share.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexlsyntax/token.h"
#include "platform/dynval/function.h"
#include "platform/dynval/value.h"

namespace vexlsyntax {

// Given the two unmarked operands and their diagnostics: a forced result
// with the diagnostics to report, or nothing.
using ShortCircuitFunc = std::function<std::optional<std::pair<dynval::Value, vexl::Diagnostics>>(
    const dynval::Value& lhs, const dynval::Value& rhs, const vexl::Diagnostics& lhsDiags,
    const vexl::Diagnostics& rhsDiags)>;

struct Operation {
  dynval::Function Impl;  // one parameter for prefix operations, two for binary ones
  dynval::Type Type;    // the result type
  ShortCircuitFunc ShortCircuit{};
};

// The fifteen operations; each is made once and shared.
const Operation* OpLogicalOr();
const Operation* OpLogicalAnd();
const Operation* OpLogicalNot();
const Operation* OpEqual();
const Operation* OpNotEqual();
const Operation* OpGreaterThan();
const Operation* OpGreaterThanOrEqual();
const Operation* OpLessThan();
const Operation* OpLessThanOrEqual();
const Operation* OpAdd();
const Operation* OpSubtract();
const Operation* OpMultiply();
const Operation* OpDivide();
const Operation* OpModulo();
const Operation* OpNegate();

// Six levels, the lowest precedence first, each mapping operator tokens to
// their binary operations.
const std::vector<std::map<TokenType, const Operation*>>& BinaryOps();

}  // namespace vexlsyntax
