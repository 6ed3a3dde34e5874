// The JSON value tree: one node per value, each with its exact source
// range. A tree is built once by the parser and never changed afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/vexl/pos.h"
#include "platform/dynval/number.h"

namespace vexljson {

// A JSON value node, or an object property.
class node {
 public:
  virtual ~node() = default;
  // The whole value.
  virtual vexl::Range Range() const = 0;
  // Where to point when the value as a whole is meant.
  virtual vexl::Range StartRange() const = 0;
};

// Children are owned by their parent; the root is owned by whoever holds
// the tree (a file's body shares it with every body and expression taken
// from it).
using nodePtr = std::unique_ptr<const node>;

class objectAttr final : public node {
 public:
  std::string Name;  // decoded
  nodePtr Value;
  vexl::Range NameRange;  // the name's string token, quotes included

  vexl::Range Range() const override { return NameRange; }
  vexl::Range StartRange() const override { return NameRange; }
};

class objectVal final : public node {
 public:
  std::vector<std::unique_ptr<const objectAttr>> Attrs;  // source order, repeated names kept
  vexl::Range SrcRange;
  vexl::Range OpenRange;   // the "{"
  vexl::Range CloseRange;  // the "}"

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange; }
};

class arrayVal final : public node {
 public:
  std::vector<nodePtr> Values;
  vexl::Range SrcRange;
  vexl::Range OpenRange;  // the "["

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange; }
};

// The kinds whose range is one token (a string's includes its quotes).
class scalarNode : public node {
 public:
  vexl::Range SrcRange;

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
};

class booleanVal final : public scalarNode {
 public:
  bool Value = false;
};

class numberVal final : public scalarNode {
 public:
  dynval::Number Value;
};

class stringVal final : public scalarNode {
 public:
  std::string Value;  // decoded
};

class nullVal final : public scalarNode {};

// A value that failed to parse; its range is the token where it started.
class invalidVal final : public scalarNode {};

// The node's kind when it is T, else null.
template <class T>
const T* as(const node* n) {
  return dynamic_cast<const T*>(n);
}

}  // namespace vexljson

namespace vexljson {

// The tree under n as text, one line per node and property, each indented
// two spaces per level: `object 1,1-3,2`, `property "a" 1,3-1,6`,
// `number 1.5 1,8-1,11`, `string "x" ...`, `bool true ...`, `null ...`,
// `invalid ...`, `array ...`. Positions are line,column-line,column.
std::string dumpTree(const node& n);

}  // namespace vexljson
