// Text forms of a parsed tree, for tests and the developer tool.
#pragma once

#include <string>

#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/node.h"

namespace vexlsyntax {

// One line that shows how an expression was grouped: operators in prefix
// form with parentheses, "(+ a (* b c))"; traversals as written, "a.b[0]";
// relative traversals as "rel(SOURCE).b"; splats as "splat(SOURCE, EACH)"
// with the current element written "@"; index expressions as
// "index(COLLECTION, KEY)"; calls as "f(a, b)" ("f(xs...)" when the last
// argument is expanded); tuples as "[a, b]"; objects as "{key(a) = 1}"
// ("key!(...)" for a key in parentheses); for-expressions as
// "for(k, v in COLL: KEY => VAL... if COND)"; a template for directive as
// "join(FOR)"; an unknown value as "?" (or "?number" when its type is
// known); a syntax error placeholder as "error".
std::string ExprString(const Expression& e);

// The steps of a traversal as written: "a.b[0]", ".b" for a relative one.
std::string TraversalString(const vexl::Traversal& t);

// The whole tree under n, one node a line, indented by depth, each line
// with the node's kind, its own details and its range "L,C-L,C @S-E".
std::string DumpTree(const Node& n);

}  // namespace vexlsyntax
