/*
 * Hands the value straight to json::Marshal, without the key sorting that MarshalLine does first.
 */
#include "internal/format/encode.h"

namespace format {

errors::Result<std::string> Encode(const json::Value& v) { return json::Marshal(v); }

}  // namespace format
