// Reading expressions apart without evaluating them: a function call, a
// list, a map, a variable reference, a bare keyword.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/expression.h"
#include "lib/vexl/traversal.h"

namespace vexl {

// expr when test holds for it; otherwise what its unwrap probe gives,
// tested the same way; none when the chain ends without a match.
ExpressionPtr UnwrapExpressionUntil(const ExpressionPtr& expr, const std::function<bool(const Expression&)>& test);

std::pair<std::shared_ptr<const StaticCall>, Diagnostics> ExprCall(const ExpressionPtr& expr);
std::pair<std::vector<ExpressionPtr>, Diagnostics> ExprList(const ExpressionPtr& expr);
std::pair<std::vector<KeyValuePair>, Diagnostics> ExprMap(const ExpressionPtr& expr);
std::pair<Traversal, Diagnostics> AbsTraversalForExpr(const ExpressionPtr& expr);
// The bare name the expression is, or the empty string.
std::string ExprAsKeyword(const ExpressionPtr& expr);

}  // namespace vexl
