// Short constructors for the tests of this package.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynval/value.h"

namespace dynval::testutil {

// Shortens building values in tests. The list, set, map and numText helpers unwrap the outcome at
// once with value(), so they suit only input known to be valid; num and str return their
// constructor's result directly.
inline Value list(std::vector<Value> elems) { return ListVal(std::move(elems)).value(); }
inline Value set(std::vector<Value> elems) { return SetVal(std::move(elems)).value(); }
inline Value map(std::map<std::string, Value> elems) { return MapVal(std::move(elems)).value(); }
inline Value num(int64_t v) { return NumberIntVal(v); }
inline Value str(std::string_view s) { return StringVal(s); }
inline Value numText(const std::string& s) { return NumberVal(Number::Parse(s).value()); }

}  // namespace dynval::testutil
