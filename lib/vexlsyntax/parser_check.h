// The promises every parse result keeps, as a check that the tests and the
// fuzz target run over parser output.
#pragma once

#include <string>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexlsyntax/node.h"

namespace vexlsyntax {

// Checks the tree under root and the diagnostics of a parse of srcLen bytes
// that began at start: every node is present (walking the tree touches every
// child), every node range and diagnostic range lies within the source and
// does not end before it starts, and every diagnostic has a severity, a
// summary and a subject. Returns the first broken promise, or an empty text
// when all hold.
std::string verifyParse(const Node& root, const vexl::Diagnostics& diags, vexl::Pos start, size_t srcLen);

}  // namespace vexlsyntax
