// Text dumps of writer trees for developers and tests.
#pragma once

#include <string>

#include "lib/vexlwrite/node.h"

namespace vexlwrite {

// The node in source-like notation, one line.
std::string nodeGoString(const node& n);

// The tree below n, one line per node, indented by depth, with the tokens
// of each leaf.
std::string DumpTree(const node& n);
std::string DumpTree(const File& f);

}  // namespace vexlwrite
