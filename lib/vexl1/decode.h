// The decoder: fills a typed target (target.h) from a version-1 syntax
// tree. Record fields are read from the items whose first key matches the
// field's key name in any letter case; the annotation under the key vexl
// names the key ("" for the field's own name, "-" for never) and carries
// one option after a ",": "decodedFields" (the field receives the sorted
// names of the fields that were read), "key" (the field receives the first
// key of the item being decoded) or "unusedKeys" (the field is left
// alone); "squash" on an embedded record reads its fields as the outer
// record's.
//
// Objects are ambiguous in the version-1 syntax, so a generic target
// (Value) reads an object as a list of maps where it stands for a field,
// and as one map where a list is being filled or at the root.
//
// Decoding stops at the first error; the target may then be partly
// filled. Errors that belong to a node are parser::PosError ("At %s: %s").
// Recursion follows the tree, whose nesting the parsers bound.
//
// Example:
//   VariableBlock block;
//   if (auto err = vexl1::DecodeObject(&block, item->Val); !err.ok()) {
//     return text::Errorf("invalid variable block at %s: %s", item->Pos().String(), err);
//   }
#pragma once

#include <string>
#include <vector>

#include "lib/vexl1/target.h"
#include "lib/vexl1/vexl/ast/ast.h"
#include "platform/errors/errors.h"

namespace vexl1 {

// Fills out's value from node (a File stands for its root). A target
// without a value to fill fails with "result must be a pointer".
errors::Error DecodeObject(const Target& out, const ast::NodePtr& node);

template <class T>
errors::Error DecodeObject(T* out, const ast::NodePtr& node) {
  return DecodeObject(out == nullptr ? Target{} : Ref(*out), node);
}

// ---- used by DecodeObject and by its tests ----

// The state of one decoding: the kinds of the targets being filled,
// innermost last (generic targets are not counted).
class decoder {
 public:
  // name is the place being decoded, for error texts: "root", then
  // "root.key" for a field or map entry and "root[0]" for a list element.
  errors::Error decode(const std::string& name, const ast::NodePtr& node, Target result);

  errors::Error decodeBool(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodeInt(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodeFloat(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodeString(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodeInterface(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodeMap(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodePtr(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodeSlice(const std::string& name, const ast::NodePtr& node, Target result);
  errors::Error decodeStruct(const std::string& name, const ast::NodePtr& node, Target result);

 private:
  std::vector<Kind> stack_;
};

// An item of two keys that is decoded into a record (or a reference to
// one) reads as its first key holding an object with the rest: the item
// loses its first key, and a new item with that key and an object holding
// the item is returned. Any other node comes back unchanged.
ast::NodePtr expandObject(const ast::NodePtr& node, const Type& elem);

// The type of a syntax-tree node as error texts print it: "*ast.ObjectType",
// "*ast.ListType", "*ast.LiteralType", ...; "<nil>" for none.
std::string nodeTypeName(const ast::Node* node);

// The target type that keeps a node itself (ast::NodePtr).
const Type& findNodeType();

}  // namespace vexl1
