// The stack state snapshot: the content of a stack state artifact, built
// from the merged applied change of a state migration and written in
// deterministic Protocol Buffers encoding (fields by number, map entries by
// ascending key bytes, unknown fields kept after the known ones), with no
// framing. Equal snapshots give identical bytes, whatever order their
// entries were inserted in.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"
#include "zorvath/rpcapi/zorvath1/stacks/state_snapshot.pb.h"

namespace zorvath1::stacks {

// The layout version every snapshot carries.
inline constexpr int64_t kStateSnapshotFormatVersion = 1;

// The snapshot of a merged applied change: format_version 1; every raw
// change with a non-empty key stored under its key (one without a value
// removes the key instead); every description with a non-empty key stored
// whole under its key, except that a deleted or moved one removes the key.
// Entries are taken in order, so a later one with the same key wins.
StateSnapshot NewStateSnapshot(const AppliedChange& change);

// The deterministic binary encoding of a snapshot.
errors::Result<std::string> MarshalStateSnapshot(const StateSnapshot& snapshot);

// Reads an encoded snapshot; truncated or malformed bytes give an error.
errors::Result<StateSnapshot> UnmarshalStateSnapshot(std::string_view data);

}  // namespace zorvath1::stacks
