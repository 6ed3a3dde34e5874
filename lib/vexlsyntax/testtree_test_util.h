// A builder of hand-made native syntax trees with consistent ranges, for
// tests. Every range is given as byte offsets into a source text that the
// builder holds, so that lines and columns match what the parser would
// record (columns count bytes: keep test sources ASCII).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexl/body.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/expressions.h"

namespace vexlsyntax::testutil {

class TreeBuilder {
 public:
  TreeBuilder(std::string filename, std::string source) : filename_(std::move(filename)), src_(std::move(source)) {}

  const std::string& Source() const { return src_; }
  const std::string& Filename() const { return filename_; }

  vexl::Pos PosAt(int64_t offset) const;
  // The range of bytes from..to (to exclusive).
  vexl::Range R(int64_t from, int64_t to) const;
  // The offset of the n-th occurrence (from 0) of text; stops the program
  // when there is none, since the test itself is wrong then.
  int64_t Find(std::string_view text, int n = 0) const;
  // The range of the n-th occurrence of text.
  vexl::Range RangeOf(std::string_view text, int n = 0) const;

  // ---- expressions ----
  std::shared_ptr<const LiteralValueExpr> Lit(dynval::Value v, int64_t from, int64_t to) const;
  // A reference written at from..to as name(.attr|[number]|["string"])*.
  std::shared_ptr<const ScopeTraversalExpr> Ref(int64_t from, int64_t to) const;
  // The reference at the n-th occurrence of text.
  std::shared_ptr<const ScopeTraversalExpr> Ref(std::string_view text, int n = 0) const;
  // The steps written at from..to (.attr|[number]|["string"])* after source.
  std::shared_ptr<const RelativeTraversalExpr> Rel(ExprPtr source, int64_t from, int64_t to) const;
  // open and close are the offsets of the brackets.
  std::shared_ptr<const IndexExpr> Index(ExprPtr coll, ExprPtr key, int64_t open, int64_t close) const;
  // The parentheses are the bytes just outside the inner expression.
  std::shared_ptr<const ParenthesesExpr> Paren(ExprPtr inner) const;
  // name at nameFrom; the parentheses at open and close.
  std::shared_ptr<const FunctionCallExpr> Call(std::string name, int64_t nameFrom, std::vector<ExprPtr> args,
                                               int64_t open, int64_t close, bool expandFinal = false) const;
  std::shared_ptr<const ConditionalExpr> Cond(ExprPtr c, ExprPtr t, ExprPtr f) const;
  std::shared_ptr<const TupleConsExpr> Tuple(std::vector<ExprPtr> elems, int64_t open, int64_t close) const;
  std::shared_ptr<const ObjectConsKeyExpr> Key(ExprPtr wrapped, bool forceNonLiteral = false) const;
  // Each key is wrapped in an object key expression unless it already is one.
  std::shared_ptr<const ObjectConsExpr> Object(std::vector<std::pair<ExprPtr, ExprPtr>> items, int64_t open,
                                               int64_t close) const;
  struct ForParts {
    std::string KeyVar{};
    std::string ValVar{};
    ExprPtr Coll{};
    ExprPtr Key{};  // null for the tuple form
    ExprPtr Val{};
    ExprPtr Cond{};  // may be null
    bool Group = false;
  };
  std::shared_ptr<const ForExpr> For(ForParts parts, int64_t open, int64_t close) const;
  std::shared_ptr<const AnonSymbolExpr> Anon(int64_t at) const;
  // marker at markerFrom..markerTo; each uses item to reach the element.
  std::shared_ptr<const SplatExpr> Splat(ExprPtr source, ExprPtr each, std::shared_ptr<const AnonSymbolExpr> item,
                                         int64_t markerFrom, int64_t markerTo) const;
  std::shared_ptr<const BinaryOpExpr> Binary(ExprPtr lhs, const Operation* op, ExprPtr rhs) const;
  std::shared_ptr<const UnaryOpExpr> Unary(const Operation* op, int64_t symbolAt, ExprPtr val) const;
  std::shared_ptr<const TemplateExpr> Template(std::vector<ExprPtr> parts, int64_t from, int64_t to) const;
  std::shared_ptr<const TemplateWrapExpr> Wrap(ExprPtr inner, int64_t from, int64_t to) const;
  std::shared_ptr<const TemplateJoinExpr> Join(ExprPtr tuple) const;
  std::shared_ptr<const ExprSyntaxError> SyntaxError(dynval::Value placeholder, vexl::Diagnostics diags,
                                                     int64_t from, int64_t to) const;

  // ---- bodies ----
  // name at nameFrom, "=" at the first "=" after it; the definition ends
  // with the expression.
  std::shared_ptr<const Attribute> Attr(std::string name, int64_t nameFrom, ExprPtr expr) const;
  struct Label {
    std::string Text;  // the label's value
    int64_t From;      // its quoted text's first byte
  };
  // type at typeFrom; labels are quoted; the braces at open and close.
  std::shared_ptr<const Block> BlockAt(std::string type, int64_t typeFrom, std::vector<Label> labels, int64_t open,
                                       int64_t close, std::shared_ptr<const Body> body) const;
  // The body spans from..to.
  std::shared_ptr<const Body> BodyOf(std::vector<std::shared_ptr<const Attribute>> attrs,
                                     std::vector<std::shared_ptr<const Block>> blocks, int64_t from, int64_t to) const;
  // The inner body of a block whose braces are at open and close.
  std::shared_ptr<const Body> InnerBody(std::vector<std::shared_ptr<const Attribute>> attrs,
                                        std::vector<std::shared_ptr<const Block>> blocks, int64_t open,
                                        int64_t close) const {
    return BodyOf(std::move(attrs), std::move(blocks), open + 1, close);
  }
  // A body over the whole source holding, for each name, the definition
  // "name = <digit>" found at its first occurrence, and for each type the
  // empty block "type {}" found likewise.
  std::shared_ptr<const Body> FlatBody(const std::vector<std::string>& attrs, const std::vector<std::string>& blocks) const;
  // A file over the whole source with the native navigation.
  vexl::File FileOf(std::shared_ptr<const Body> root) const;

 private:
  vexl::Traversal steps(int64_t from, int64_t to, bool absolute) const;

  std::string filename_;
  std::string src_;
};

}  // namespace vexlsyntax::testutil
