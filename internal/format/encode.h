// The encoder behind the JSON lines and documents of the views that have a
// fallback text for a value that cannot be encoded.
//
// Values the program builds always encode. A view keeps its encoder in a
// field so that a test can hand in one that fails and see the view's
// fallback text.
#pragma once

#include <string>

#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace format {

using Encoder = errors::Result<std::string> (*)(const json::Value& v);

// The compact encoding of v with members in the order v holds them: objects
// made from a JSONContext (ObjectOf) come out in ascending key order,
// records in their declaration order. "<", ">" and "&" are escaped and
// invalid UTF-8 becomes U+FFFD, as in every JSON line.
errors::Result<std::string> Encode(const json::Value& v);

}  // namespace format
