// The JSON value tree as the language's bodies and expressions.
//
// A body is an object, or an array of objects whose properties are merged.
// A property named by the schema as an argument is an attribute; one named
// as a block type gives blocks, one level of object nesting per label and
// one block per element of an array. A "//" property is a comment in a
// body. Strings are native templates when evaluated in a context, plain
// text otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexl/body.h"
#include "lib/vexl/expression.h"
#include "lib/vexljson/node.h"

namespace vexljson {

// A body over one node: a file's root, or the value a block was made from.
// A body is never changed; a partial decoding gives a new body over the
// same node that hides the consumed names.
class body final : public vexl::Body {
 public:
  // val shares ownership of the whole tree it belongs to.
  explicit body(std::shared_ptr<const node> val, std::set<std::string> hiddenAttrs = {})
      : val_(std::move(val)), hiddenAttrs_(std::move(hiddenAttrs)) {}

  vexl::ContentResult Content(const vexl::BodySchema& schema) const override;
  vexl::AttributesResult JustAttributes() const override;
  // An object's closing brace, an array's opening bracket, another node's
  // start range.
  vexl::Range MissingItemRange() const override;
  vexl::PartialContentResult PartialContent(const vexl::BodySchema& schema) const override;

  const std::shared_ptr<const node>& val() const { return val_; }
  const std::set<std::string>& hiddenAttrs() const { return hiddenAttrs_; }

 private:
  std::shared_ptr<const node> val_;
  std::set<std::string> hiddenAttrs_;
};

// An expression over one node.
class expression final : public vexl::Expression, public std::enable_shared_from_this<expression> {
 public:
  // src shares ownership of the tree it belongs to; make expressions with
  // std::make_shared (diagnostics refer to them).
  explicit expression(std::shared_ptr<const node> src) : src_(std::move(src)) {}

  vexl::Range Range() const override { return src_->Range(); }
  vexl::Range StartRange() const override { return src_->StartRange(); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  std::vector<vexl::Traversal> Variables() const override;

  unsigned Probes() const override {
    return vexl::ProbeTraversal | vexl::ProbeCall | vexl::ProbeList | vexl::ProbeMap;
  }
  // A string read as an absolute variable reference, from its opening quote.
  std::optional<vexl::Traversal> AsTraversal() const override;
  // A string read as a static function call, from its opening quote.
  std::shared_ptr<const vexl::StaticCall> ExprCall() const override;
  // An array's elements; present even when empty.
  std::optional<std::vector<vexl::ExpressionPtr>> ExprList() const override;
  // An object's properties in order, repeated names included; present even
  // when empty.
  std::optional<std::vector<vexl::KeyValuePair>> ExprMap() const override;

  const std::shared_ptr<const node>& src() const { return src_; }

 private:
  std::pair<dynval::Value, vexl::Diagnostics> objectValue(const objectVal& obj,
                                                          const std::shared_ptr<const vexl::EvalContext>& ctx) const;

  std::shared_ptr<const node> src_;
};

// The navigation object of a JSON file.
class navigation final : public vexl::Navigation, public vexl::ContextStringer {
 public:
  explicit navigation(std::shared_ptr<const node> root) : root_(std::move(root)) {}
  // The path of property names and element indexes ("a[2].b") to the
  // innermost object or array that holds the byte offset; empty outside
  // every nested one.
  std::string ContextString(int64_t offset) const override;

 private:
  std::shared_ptr<const node> root_;
};

// A node of the same tree as owner, sharing its ownership.
inline std::shared_ptr<const node> share(const std::shared_ptr<const node>& owner, const node* n) {
  return std::shared_ptr<const node>(owner, n);
}

}  // namespace vexljson
