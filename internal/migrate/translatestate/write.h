// The stack state artifact: the snapshot of a merged applied change,
// written to a new file that never replaces one that exists.
//
// Example:
//   auto snapshot = buildStateSnapshot(change);
//   if (auto err = WriteArtifact("/abs/out.zvstackstate", snapshot.get()); !err.ok()) ...
//
// The file appears under its final name only once it holds every byte: the
// bytes go to a private temporary file beside it, which is synced and then
// linked into place without replacing anything, so an interrupted write
// never leaves a shorter file that reads as a smaller snapshot.
#pragma once

#include <memory>
#include <string>

#include "platform/errors/errors.h"
#include "zorvath/rpcapi/zorvath1/stacks/snapshot.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.pb.h"

namespace translatestate {

// The snapshot of a merged change; none for none.
std::unique_ptr<zorvath1::stacks::StateSnapshot> buildStateSnapshot(const zorvath1::stacks::AppliedChange* change);

// The deterministic encoding; "no translated stack state was produced" for
// none.
errors::Result<std::string> marshalStateSnapshot(const zorvath1::stacks::StateSnapshot* snapshot);

// Writes the snapshot to the absolute path as a new file of mode 0600,
// making missing parent directories with mode 0755. An existing path fails
// with "refusing to overwrite existing file <path>" and is left alone; on
// any failure no new file remains (directories made stay).
errors::Error WriteArtifact(const std::string& path, const zorvath1::stacks::StateSnapshot* snapshot);

}  // namespace translatestate
