// The outcome of translating one state file: where its artifact was
// written and the snapshot it holds, condensed into the StateSummary that
// the progress views show.
#pragma once

#include <memory>
#include <string>

#include "internal/migrate/translatestate/summary.h"
#include "zorvath/rpcapi/zorvath1/stacks/state_snapshot.pb.h"

namespace translatestate {

struct Result {
  std::string OutputPath;  // absolute
  std::shared_ptr<const zorvath1::stacks::StateSnapshot> Snapshot;

  // The counts and sorted names of the snapshot; only OutputPath without
  // one.
  ::translatestate::StateSummary StateSummary() const;
};

}  // namespace translatestate
