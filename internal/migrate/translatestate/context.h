// The stack components that state translation moves resources into, each
// matched to the module of the source configuration it was made from.
#pragma once

#include <string>

#include "internal/migrate/translatestate/mapping_identity.h"

namespace translatestate {

struct stackComponentTarget {
  std::string Name;  // the component block's label
  // The matched module: empty for the root module, else "module.<call>"
  // steps joined by ".", without instance keys.
  std::string SourceModulePath;
  std::string ComponentSource;  // the `source` argument as written
  // The component's local tree, or an opaque tree for a remote source.
  moduleIdentityTreePtr ComponentTree;
};

// A component block's source while the blocks are read.
struct componentSourceRef {
  std::string Source;
  std::string Version;  // empty when the block has none
};

}  // namespace translatestate
