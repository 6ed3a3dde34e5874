// JSON encoding of wholly known values.
//
// The encoding follows the value, not its type: null as null, bools as
// true and false, numbers as their decimal text (Number::ToString), strings
// as JSON strings, lists, sets and tuples as arrays in their element order,
// maps and objects as objects with their keys in byte order. A value that
// is not wholly known, is marked anywhere, holds an infinity or a capsule,
// or is the empty value, cannot be encoded.
#pragma once

#include <string>

#include "platform/dynval/value.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace dynval {

errors::Result<json::Value> ToJSON(const Value& v);
// The compact encoding of ToJSON(v), HTML-sensitive characters escaped as
// the JSON writer does by default.
errors::Result<std::string> Marshal(const Value& v);

}  // namespace dynval
