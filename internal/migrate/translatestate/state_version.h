// The top-level "version" of a state file, read from the first JSON value
// of a byte stream: the value is checked as JSON to its end, and nothing
// after it is read or looked at. Only a chunk of the stream is held at a
// time, so a state of any size costs little memory.
//
// Example:
//   auto f = osfs::OpenRegular(path);
//   auto version = readStateVersion(*f);  // none when the key is absent or null
#pragma once

#include <cstdint>
#include <optional>

#include "platform/errors/errors.h"
#include "platform/io/io.h"

namespace translatestate {

// The version as an integer; none when the first value is null or has no
// version member (or a null one). Malformed JSON, a first value that is no
// object, and a version that is no integer are errors; of several version
// members the last one counts, and a key that differs only in letter case
// counts when no exact one is there.
errors::Result<std::optional<int64_t>> readStateVersion(io::Reader& r);

}  // namespace translatestate
