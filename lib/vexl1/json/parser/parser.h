// The parser of the JSON form of the version-1 syntax: a JSON document
// whose root is an object becomes the syntax tree of the native form, then
// nested objects are flattened into items with several keys, as the native
// form writes them: {"resource": {"x": {"y": {"a": 1}}}} gives the tree of
// "resource" "x" "y" { "a" = 1 }.
//
// The tree has no comments, and its keys and literals carry converted
// tokens at the zero position: the only positions are those of the items'
// Assign, at the ":" before the value. Nothing after the root object is
// read. Failures are plain errors without position; a problem the scanner
// reported wins over the parse's own result. Objects nested deeper than
// the native parser's kMaxNesting fail with "nesting too deep".
//
// Example:
//   auto file = json::parser::Parse(R"({"variable": {"a": {"default": 1}}})");
//   if (!file.ok()) return file.error();  // as "1:8: numbers cannot start with 0"
#pragma once

#include <memory>
#include <string_view>

#include "lib/vexl1/vexl/ast/ast.h"
#include "platform/errors/errors.h"

namespace vexl1::json::parser {

errors::Result<std::shared_ptr<ast::File>> Parse(std::string_view src);

// ---- used by Parse and by its tests ----

// Rebuilds every object list under node so that an item whose value is an
// object of objects, or a list of objects, becomes one item for each inner
// value, with the keys joined.
void flattenObjects(const ast::NodePtr& node);

}  // namespace vexl1::json::parser
