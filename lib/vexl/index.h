// The language's meaning of indexing a collection by a key and of taking a
// named attribute of a value. Both are total: every problem is one error
// diagnostic whose subject is the range given, and the value then is the
// wholly unknown value without marks.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/dynval/value.h"

namespace vexl {

std::pair<dynval::Value, Diagnostics> Index(const dynval::Value& collection, const dynval::Value& key,
                                            const std::optional<Range>& srcRange);

std::pair<dynval::Value, Diagnostics> GetAttr(const dynval::Value& v, std::string_view name,
                                              const std::optional<Range>& srcRange);

}  // namespace vexl
