// Bodies: the contents of a file or of a block (named arguments and an
// ordered list of nested blocks), decoded against a schema that names the
// arguments and block types a reader expects.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/expression.h"
#include "lib/vexl/pos.h"

namespace vexl {

class Body;
using BodyPtr = std::shared_ptr<const Body>;

struct AttributeSchema {
  std::string Name;
  bool Required = false;
};

struct BlockHeaderSchema {
  std::string Type;
  // One name per label that every block of this type must have; the names
  // only appear in messages.
  std::vector<std::string> LabelNames{};
};

struct BodySchema {
  std::vector<AttributeSchema> Attributes{};
  std::vector<BlockHeaderSchema> Blocks{};
};

// One decoded argument.
struct Attribute {
  std::string Name;
  ExpressionPtr Expr;
  vexl::Range Range;
  vexl::Range NameRange;
};

using Attributes = std::map<std::string, std::shared_ptr<const Attribute>>;

// One decoded block.
struct Block {
  std::string Type;
  std::vector<std::string> Labels;
  BodyPtr Body;
  Range DefRange;  // from the type name to the end of the last label
  Range TypeRange;
  std::vector<Range> LabelRanges;  // parallel to Labels
};

// Decoded blocks, in source order.
class Blocks : public std::vector<std::shared_ptr<const Block>> {
 public:
  using std::vector<std::shared_ptr<const Block>>::vector;

  // The blocks of exactly this type (case-sensitive), in their order.
  Blocks OfType(const std::string& type) const;
  // Every block under its type, each list in source order.
  std::map<std::string, Blocks> ByType() const;
};

struct BodyContent {
  vexl::Attributes Attributes;
  vexl::Blocks Blocks;
  Range MissingItemRange;
};

struct ContentResult {
  std::shared_ptr<const BodyContent> Content;
  Diagnostics Diags;
};

struct PartialContentResult {
  std::shared_ptr<const BodyContent> Content;
  BodyPtr Remain;
  Diagnostics Diags;
};

struct AttributesResult {
  vexl::Attributes Attributes;
  Diagnostics Diags;
};

// A body as syntaxes implement it. No operation changes the body it is
// called on.
class Body {
 public:
  virtual ~Body() = default;
  // The whole body; anything the schema does not name is an error.
  virtual ContentResult Content(const BodySchema& schema) const = 0;
  // The body as a flat set of arguments; nested blocks are errors.
  virtual AttributesResult JustAttributes() const = 0;
  // Where a missing required item is reported.
  virtual Range MissingItemRange() const = 0;
  // What the schema names, and everything else as a body of its own.
  virtual PartialContentResult PartialContent(const BodySchema& schema) const = 0;
};

// Several bodies presented as one. The result never has a merged body
// among its members.
BodyPtr MergeBodies(const std::vector<BodyPtr>& bodies);
// The shared merged body without members.
BodyPtr EmptyBody();

// ---- position lookups a body may offer ----

class BlocksAtPosFinder {
 public:
  virtual ~BlocksAtPosFinder() = default;
  virtual std::vector<std::shared_ptr<const Block>> BlocksAtPos(const Pos& pos) const = 0;
};

class OutermostBlockAtPosFinder {
 public:
  virtual ~OutermostBlockAtPosFinder() = default;
  virtual std::shared_ptr<const Block> OutermostBlockAtPos(const Pos& pos) const = 0;
};

class InnermostBlockAtPosFinder {
 public:
  virtual ~InnermostBlockAtPosFinder() = default;
  virtual std::shared_ptr<const Block> InnermostBlockAtPos(const Pos& pos) const = 0;
};

class OutermostExprAtPosFinder {
 public:
  virtual ~OutermostExprAtPosFinder() = default;
  virtual ExpressionPtr OutermostExprAtPos(const Pos& pos) const = 0;
};

class AttributeAtPosFinder {
 public:
  virtual ~AttributeAtPosFinder() = default;
  virtual std::shared_ptr<const Attribute> AttributeAtPos(const Pos& pos) const = 0;
};

// The navigation object a syntax attaches to a parsed file, for the
// renderer of diagnostics; it asks for the operations below by probing.
class Navigation {
 public:
  virtual ~Navigation() = default;
};

class ContextStringer {
 public:
  virtual ~ContextStringer() = default;
  virtual std::string ContextString(int64_t offset) const = 0;
};

class ContextDefRanger {
 public:
  virtual ~ContextDefRanger() = default;
  virtual Range ContextDefRange(int64_t offset) const = 0;
};

// One parsed file.
struct File {
  BodyPtr Body;
  std::string Bytes;
  std::shared_ptr<const Navigation> Nav{};

  // Each asks the body for the lookup of the same name; a body that does
  // not offer it gives the empty answer.
  std::vector<std::shared_ptr<const Block>> BlocksAtPos(const Pos& pos) const;
  std::shared_ptr<const Block> OutermostBlockAtPos(const Pos& pos) const;
  std::shared_ptr<const Block> InnermostBlockAtPos(const Pos& pos) const;
  ExpressionPtr OutermostExprAtPos(const Pos& pos) const;
  std::shared_ptr<const Attribute> AttributeAtPos(const Pos& pos) const;
};

}  // namespace vexl
